#include "app/QueueLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "db/Database.h"
#include "db/SysFuncGlobal.h"

namespace tobrix {

namespace {

// Characters a file name may keep as they are; others become "_" (the hash
// of the whole name keeps names apart that differ only there).
std::string fileSafe(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out.push_back(std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(c) : '_');
    return out.substr(0, 40);
}

std::string fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string thisHolder() { return "host " + app_HostName() + ", process " + std::to_string(getpid()); }

// "host NAME, process PID" as the lock file names its holder.
void parseHolder(const std::string& text, std::string& host, long long& pid) {
    host.clear();
    pid = 0;
    const std::string t = sfg_Trim(text);
    const size_t comma = t.rfind(", process ");
    if (t.rfind("host ", 0) != 0 || comma == std::string::npos) return;
    host = t.substr(5, comma - 5);
    try {
        pid = std::stoll(t.substr(comma + 10));
    } catch (const std::exception&) {
        pid = 0;
    }
}

// The process holding an advisory (flock) write lock on the file with this
// device and inode, from the kernel's table of locks: 0 when none; -1 when
// the table cannot be read.
long long flockHolder(dev_t dev, ino_t ino) {
    std::FILE* f = std::fopen("/proc/locks", "r");
    if (!f) return -1;
    long long holder = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953008 0 EOF" (device numbers in hex)
        char kind[16] = {0}, mode[16] = {0}, access[16] = {0};
        long long pid = 0;
        unsigned int maj = 0, min = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*[^:]: %15s %15s %15s %lld %x:%x:%llu", kind, mode, access, &pid, &maj, &min, &inode) != 7)
            continue;
        if (std::strcmp(kind, "FLOCK") != 0 || std::strcmp(access, "WRITE") != 0) continue;
        if (maj == major(dev) && min == minor(dev) && inode == static_cast<unsigned long long>(ino)) {
            holder = pid;
            break;
        }
    }
    std::fclose(f);
    return holder;
}

// The session holding the queue lock `name`, where the server tells (it
// needs VIEW SERVER STATE; without it nothing is found): its host and
// process id as the server gives them. `othersOnly` leaves this session out.
bool lockHolder(Database& db, const std::string& name, bool othersOnly, std::string& host, std::string& pid) {
    const ResultSet rs = db.query(
        "SELECT TOP(1) s.host_name AS HostName, s.host_process_id AS Pid FROM sys.dm_tran_locks l"
        " JOIN sys.dm_exec_sessions s ON s.session_id = l.request_session_id"
        " WHERE l.resource_type = 'APPLICATION' AND l.request_owner_type = 'SESSION'" +
        std::string(othersOnly ? "   AND l.request_session_id <> @@SPID" : "") +
        "   AND l.request_status = 'GRANT' AND l.resource_description LIKE " + quote("%" + name.substr(0, 32) + "%"));
    if (rs.rows.empty()) return false;
    const auto& row = rs.rows[0];
    const int h = rs.columnIndex("HostName"), pc = rs.columnIndex("Pid");
    host = h >= 0 && row[static_cast<size_t>(h)] ? sfg_Trim(*row[static_cast<size_t>(h)]) : "";
    pid = pc >= 0 && row[static_cast<size_t>(pc)] ? sfg_Trim(*row[static_cast<size_t>(pc)]) : "";
    return true;
}

}  // namespace

std::string app_HostName() {
    char buf[256] = {0};
    if (gethostname(buf, sizeof buf - 1) != 0) return "?";
    return buf;
}

int app_ProcessAlive(const std::string& host, long long pid) {
    if (pid <= 0 || sfg_Trim(host) != app_HostName()) return -1;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return 1;
    return errno == EPERM ? 1 : 0;  // EPERM: it runs, as another user
}

TQueueLockProbe app_ProbeQueueLock(Database& db, const std::string& storeDb, const std::string& appName,
                                   const std::string& co, const std::string& branch) {
    TQueueLockProbe p;
    if (db.dialect() == SqlDialect::Sqlite) {
        const std::string path = app_QueueLockFile(storeDb, appName, co, branch);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            // No service has worked on this queue from this store file yet.
            p.known = errno == ENOENT;
            if (!p.known) p.error = "the queue lock file \"" + path + "\" cannot be read: " + std::strerror(errno);
            return p;
        }
        char buf[300] = {0};
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
            ::close(fd);
            if (n > 0) parseHolder(std::string(buf, static_cast<size_t>(n)), p.host, p.pid);
        }
        const long long holder = flockHolder(st.st_dev, st.st_ino);
        if (holder < 0) {
            p.error = "the system's table of locks (/proc/locks) cannot be read";
        } else {
            p.known = true;
            p.held = holder > 0;
            // A lock is in this machine's table only when taken here.
            if (p.held && p.pid != holder) {
                p.host = app_HostName();
                p.pid = holder;
            }
        }
        p.alive = app_ProcessAlive(p.host, p.pid);
        return p;
    }
    const std::string name = app_QueueLockName(storeDb, appName, co, branch).substr(0, 255);
    try {
        const ResultSet rs = db.query("SELECT APPLOCK_TEST('public', " + quote(name) +
                                      ", 'Exclusive', 'Session') AS Free");
        const int col = rs.columnIndex("Free");
        if (rs.rows.empty() || col < 0 || !rs.rows[0][static_cast<size_t>(col)])
            throw DbError("APPLOCK_TEST gave no result");
        p.held = sfg_Trim(*rs.rows[0][static_cast<size_t>(col)]) == "0";
        p.known = true;
    } catch (const std::exception& e) {
        p.error = std::string("the queue lock cannot be looked at: ") + e.what();
        return p;
    }
    if (!p.held) return p;
    // The session that holds it is connected, so its process runs; the
    // server names it where it lets this login see other sessions.
    p.alive = 1;
    try {
        std::string host, pid;
        if (lockHolder(db, name, false, host, pid)) {
            p.host = host;
            try {
                p.pid = pid.empty() ? 0 : std::stoll(pid);
            } catch (const std::exception&) {
                p.pid = 0;
            }
        }
    } catch (const std::exception&) {
        // The holder stays unnamed.
    }
    return p;
}

std::string app_QueueLockName(const std::string& storeDb, const std::string& appName, const std::string& co,
                              const std::string& branch) {
    return "Tobrix|" + sfg_Trim(storeDb) + "|" + sfg_Trim(appName) + "|" + sfg_Trim(co) + "|" + sfg_Trim(branch);
}

std::string app_QueueLockFile(const std::string& storeDbPath, const std::string& appName, const std::string& co,
                              const std::string& branch) {
    // Names compare without regard to case, as the ERP's keys do.
    const std::string key = sfg_Upper(sfg_Trim(appName) + "|" + sfg_Trim(co) + "|" + sfg_Trim(branch));
    return storeDbPath + ".tobrix-" + fileSafe(sfg_Upper(appName)) + "-" + fileSafe(sfg_Upper(co)) + "-" +
           fileSafe(sfg_Upper(branch)) + "-" + fnv1a(key).substr(0, 8) + ".lock";
}

TQueueLock::~TQueueLock() { Release(); }

TQueueLock::Result TQueueLock::Acquire(Database& db, const std::string& storeDb, const std::string& appName,
                                       const std::string& co, const std::string& branch) {
    Release();
    holder_.clear();
    error_.clear();
    if (db.dialect() == SqlDialect::Sqlite) {
        const std::string path = app_QueueLockFile(storeDb, appName, co, branch);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error_ = "The queue lock file \"" + path + "\" cannot be opened: " + std::strerror(errno) + ".";
            return Result::Failed;
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                char buf[300] = {0};
                const ssize_t n = ::pread(fd_, buf, sizeof buf - 1, 0);
                holder_ = n > 0 ? sfg_Trim(std::string(buf, static_cast<size_t>(n))) : "";
            } else {
                error_ = "The queue lock file \"" + path + "\" cannot be locked: " + std::strerror(err) + ".";
            }
            ::close(fd_);
            fd_ = -1;
            return err == EWOULDBLOCK ? Result::Held : Result::Failed;
        }
        // Name the holder for the service that finds the lock taken.
        const std::string me = thisHolder() + "\n";
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, me.data(), me.size(), 0) < 0) {
            // The lock holds all the same; only the holder's name is missing.
        }
        held_ = true;
        return Result::Taken;
    }

    const std::string name = app_QueueLockName(storeDb, appName, co, branch).substr(0, 255);
    // A time-out of 1 ms rather than 0: SQL Server answers -1 (not granted)
    // either way, but Babelfish answers a zero time-out with -999.
    try {
        const ResultSet rs = db.query(
            "SET NOCOUNT ON; DECLARE @r int; EXEC @r = sp_getapplock @Resource = " + quote(name) +
            ", @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 1; SELECT @r AS Result");
        const int col = rs.columnIndex("Result");
        if (rs.rows.empty() || col < 0 || !rs.rows[0][static_cast<size_t>(col)])
            throw DbError("sp_getapplock gave no result");
        const int r = std::stoi(*rs.rows[0][static_cast<size_t>(col)]);
        if (r >= 0) {
            db_ = &db;
            name_ = name;
            held_ = true;
            return Result::Taken;
        }
        if (r != -1) {
            error_ = "sp_getapplock refused the queue lock \"" + name + "\" (result " + std::to_string(r) + ").";
            return Result::Failed;
        }
    } catch (const std::exception& e) {
        error_ = "The queue lock \"" + name + "\" could not be asked for: " + e.what();
        return Result::Failed;
    }
    // Held elsewhere: the lock's holder, where the server tells (it needs
    // VIEW SERVER STATE; without it the holder stays unnamed).
    try {
        std::string host, pid;
        if (lockHolder(db, name, true, host, pid))
            holder_ = "host " + (host.empty() ? std::string("?") : host) + ", process " +
                      (pid.empty() ? std::string("?") : pid);
    } catch (const std::exception&) {
        holder_.clear();
    }
    return Result::Held;
}

void TQueueLock::Release() {
    if (fd_ >= 0) {
        // The file stays: removing it would let a third service lock a new
        // file while a second still waits on the old one.
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
    if (db_ && held_) {
        try {
            if (db_->isOpen())
                db_->execute("EXEC sp_releaseapplock @Resource = " + quote(name_) + ", @LockOwner = 'Session'");
        } catch (const std::exception&) {
            // The session's end releases it.
        }
    }
    db_ = nullptr;
    held_ = false;
}

}  // namespace tobrix
