#include "app/QueueLock.h"

#include <fcntl.h>
#include <sys/file.h>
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

std::string hostName() {
    char buf[256] = {0};
    if (gethostname(buf, sizeof buf - 1) != 0) return "?";
    return buf;
}

std::string thisHolder() { return "host " + hostName() + ", process " + std::to_string(getpid()); }

}  // namespace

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
        const ResultSet rs = db.query(
            "SELECT TOP(1) s.host_name AS HostName, s.host_process_id AS Pid FROM sys.dm_tran_locks l"
            " JOIN sys.dm_exec_sessions s ON s.session_id = l.request_session_id"
            " WHERE l.resource_type = 'APPLICATION' AND l.request_owner_type = 'SESSION'"
            "   AND l.request_session_id <> @@SPID AND l.request_status = 'GRANT'"
            "   AND l.resource_description LIKE " +
            quote("%" + name.substr(0, 32) + "%"));
        if (!rs.rows.empty()) {
            const auto& row = rs.rows[0];
            const int h = rs.columnIndex("HostName"), p = rs.columnIndex("Pid");
            const std::string host = h >= 0 && row[static_cast<size_t>(h)] ? *row[static_cast<size_t>(h)] : "?";
            const std::string pid = p >= 0 && row[static_cast<size_t>(p)] ? *row[static_cast<size_t>(p)] : "?";
            holder_ = "host " + sfg_Trim(host) + ", process " + sfg_Trim(pid);
        }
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
