// One worker per queue: before a service row's work starts, the service takes
// an exclusive lock named after the row's store database, application,
// company and branch. A second service on the same queue (another machine,
// or the same row started twice by mistake) finds it held and skips the row.
//
// On SQL Server the lock is an application lock owned by the store
// connection's session (sp_getapplock, no wait): it goes with the connection,
// so a killed service frees it. On the embedded SQLite store it is an
// advisory lock (flock) on a small file beside the database file, which the
// system drops when the holding process ends; the file names its holder.
// No ERP table is touched.
#pragma once

#include <string>

namespace tobrix {

class Database;

// The lock's name: "Tobrix" and the four parts, joined with "|".
std::string app_QueueLockName(const std::string& storeDb, const std::string& appName, const std::string& co,
                              const std::string& branch);
// The lock file beside an embedded store database.
std::string app_QueueLockFile(const std::string& storeDbPath, const std::string& appName, const std::string& co,
                              const std::string& branch);

// Who holds a queue's lock, as `tobrix status` shows it (it only looks: the
// lock is never taken, so a service about to start its row is not disturbed).
struct TQueueLockProbe {
    bool known = false;     // whether the lock could be looked at
    bool held = false;      // a service holds it now (it is working on the queue)
    std::string host;       // the holder now or, on the embedded store, the last one
    long long pid = 0;      // its process id; 0 when not known
    int alive = -1;         // that process runs (1) or not (0); -1 when it cannot be told (another host)
    std::string error;      // why the lock could not be looked at
};

// Looks at the lock of a queue on the open store connection `db`.
TQueueLockProbe app_ProbeQueueLock(Database& db, const std::string& storeDb, const std::string& appName,
                                   const std::string& co, const std::string& branch);

// Whether process `pid` runs on this host (1), does not (0); -1 for another host.
int app_ProcessAlive(const std::string& host, long long pid);
// This machine's host name.
std::string app_HostName();

class TQueueLock {
public:
    enum class Result {
        Taken,  // this service holds the lock now
        Held,   // another service holds it; Holder() names it where known
        Failed  // the lock could not be asked for; Error() says why
    };

    TQueueLock() = default;
    ~TQueueLock();
    TQueueLock(const TQueueLock&) = delete;
    TQueueLock& operator=(const TQueueLock&) = delete;

    // Asks, without waiting, for the lock of this queue on the open store
    // connection `db` (`storeDb` is the database name, for SQLite its file).
    Result Acquire(Database& db, const std::string& storeDb, const std::string& appName, const std::string& co,
                   const std::string& branch);
    // Gives the lock back (a no-op when none is held). On SQL Server it is
    // released with the session as well.
    void Release();
    bool Holding() const { return held_; }
    // "host <name>, process <pid>" of the holder; "" when not known.
    const std::string& Holder() const { return holder_; }
    const std::string& Error() const { return error_; }

private:
    Database* db_ = nullptr;
    std::string name_;
    int fd_ = -1;
    bool held_ = false;
    std::string holder_, error_;
};

}  // namespace tobrix
