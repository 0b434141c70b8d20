// The service engine on a thread of its own, for the window.
//
// The engine thread runs start-up, every tick and all database and shop work;
// the window's thread only shows what the engine reports and passes the
// operator's clicks on as requests. Everything crosses between the two as
// queued signals (log lines, view changes, error dialogs) or through the
// engine's thread-safe Request* calls, so the window never waits for a tick.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "app/ServiceEngine.h"
#include "base/SysECommUtils.h"

class QThread;

namespace tobrix {

class TServiceThread : public QObject {
    Q_OBJECT
public:
    struct Options {
        ServiceArgs args;
        std::string configPath, homePath, sqlTracePath;
        std::string configSearched;  // where no configuration was found (configPath "")
    };

    explicit TServiceThread(Options options, QObject* parent = nullptr);
    // Closes the service (aborting work in progress) and waits for its thread.
    ~TServiceThread() override;
    TServiceThread(const TServiceThread&) = delete;
    TServiceThread& operator=(const TServiceThread&) = delete;

    // Starts the engine thread: start-up, then the cycle until the service closes.
    void Start();
    bool Started() const { return thread_ != nullptr; }
    // True once the engine thread has ended (the service is closed).
    bool Ended() const { return ended_.load(); }
    // True when start-up ended with an error dialog (meaningful once Ended).
    bool StartupFailed() const { return startupFailed_.load(); }
    // Waits up to `ms` milliseconds for the engine thread to end.
    bool Wait(int ms);

    // ---- Requests (window thread) ------------------------------------------------
    void RequestStart();
    void RequestStop();
    // Close once no tick runs; with abortWork the work in progress is cut short
    // and a shop transfer in flight is aborted.
    void RequestClose(bool abortWork);
    // The operator closed the error dialog `ticket`: the engine goes on.
    void DialogClosed(quint64 ticket);

signals:
    // Emitted on the engine thread; connect with Qt::QueuedConnection.
    void logLine(const QString& line);
    void viewChanged(const tobrix::ServiceView& view);
    void errorDialog(const tobrix::ErrorDialogFields& fields, quint64 ticket);
    void startupDone(bool ok);
    // Emitted on the window's thread once the engine thread has ended.
    void ended(bool startupOk);

private:
    class Sink;
    class Dialog;
    void Run();                                     // engine thread
    void ShowDialog(const ErrorDialogFields& fields);  // engine thread: blocks until closed
    void ReleaseDialogs();

    Options options_;
    QThread* thread_ = nullptr;
    std::atomic<bool> ended_{false}, startupFailed_{false};

    // The engine while it exists; requests made before it exists wait here.
    std::mutex engineMutex_;
    ServiceEngine* engine_ = nullptr;
    bool pendingClose_ = false, pendingAbort_ = false;

    // Error dialogs the engine waits on.
    std::mutex dialogMutex_;
    std::condition_variable dialogClosed_;
    std::set<quint64> openDialogs_;
    quint64 nextTicket_ = 0;
    bool releaseDialogs_ = false;
};

}  // namespace tobrix

Q_DECLARE_METATYPE(tobrix::ServiceView)
Q_DECLARE_METATYPE(tobrix::ErrorDialogFields)
