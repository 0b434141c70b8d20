/*
 * Runs the service engine on a QThread and connects it to the window. Run builds the engine and
 * installs a log sink and an error dialog that turn engine callbacks into signals. It then runs
 * start-up and the cycle. The window's Request* calls reach the engine under engineMutex_, and a
 * close asked for before the engine exists is stored and applied as soon as it does. Each error
 * dialog blocks the engine thread on a condition variable until the window reports its ticket
 * closed or the destructor releases every wait.
 */
#include "gui/TServiceThread.h"

#include <QThread>

#include <exception>

namespace tobrix {

// The activity log's sink on the engine thread: each entry becomes a signal.
class TServiceThread::Sink : public LogSink {
public:
    explicit Sink(TServiceThread& owner) : owner_(owner) {}
    // Called on the engine thread; a queued connection carries the line to the window.
    void line(const std::string& text) override { emit owner_.logLine(QString::fromStdString(text)); }

private:
    TServiceThread& owner_;
};

// The error dialog as the engine sees it: shown by the window, waited for here.
class TServiceThread::Dialog : public ErrorDialog {
public:
    explicit Dialog(TServiceThread& owner) : owner_(owner) {}
    void show(const ErrorDialogFields& fields) override { owner_.ShowDialog(fields); }

private:
    TServiceThread& owner_;
};

TServiceThread::TServiceThread(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    // Registration lets these types travel through queued signal connections.
    qRegisterMetaType<tobrix::ServiceView>();
    qRegisterMetaType<tobrix::ErrorDialogFields>();
}

TServiceThread::~TServiceThread() {
    if (!thread_) return;
    // The close is requested first and the dialogs released after, so an engine blocked in
    // ShowDialog can return and reach the close before wait.
    RequestClose(true);
    ReleaseDialogs();  // an engine waiting for a dialog nobody will close goes on
    thread_->wait();
    delete thread_;
}

void TServiceThread::Start() {
    if (thread_) return;
    thread_ = QThread::create([this] { Run(); });
    thread_->setObjectName(QStringLiteral("tobrix-engine"));
    // With this as context the lambda runs on the window's thread; Run stores startupFailed_
    // before it returns, so the value is final when finished fires.
    connect(thread_, &QThread::finished, this, [this] { emit ended(!startupFailed_.load()); });
    thread_->start();
}

bool TServiceThread::Wait(int ms) { return !thread_ || thread_->wait(QDeadlineTimer(ms)); }

void TServiceThread::Run() {
    Sink sink(*this);
    Dialog dialog(*this);
    // Installed before the engine is built, so start-up messages and dialogs already reach the
    // window; removed only after the engine is destroyed.
    syss_SetLogSink(&sink);
    syss_SetErrorDialog(&dialog);
    bool ok = false;
    {
        ServiceOptions so;
        so.configPath = options_.configPath;
        so.configSearched = options_.configSearched;
        so.homePath = options_.homePath;
        so.sqlTracePath = options_.sqlTracePath;
        ServiceEngine engine(so);
        engine.onViewChanged = [this](const ServiceView& view) { emit viewChanged(view); };
        {
            // Under the lock, a RequestClose cannot slip in between publishing the engine and
            // applying a close that was stored earlier.
            std::lock_guard lock(engineMutex_);
            engine_ = &engine;
            if (pendingClose_) engine.RequestClose(pendingAbort_);
        }
        // Records which stage threw, for the error dialog's routine name.
        const char* routine = "FormShow";
        try {
            ok = engine.FormShow(options_.args);
            emit startupDone(ok);
            routine = "MainTimerTimer";
            if (ok) engine.Run(ServiceEngine::RunLimits{0, false});
        } catch (const std::exception& e) {
            // Ticks catch their own errors; this is start-up, or a close that
            // failed: either way the service ends here, and says why.
            sfg_ErrorDlg("000-000", std::string("Unexpected error: ") + e.what(), "MAIN000", routine);
            // FormShow that returns already sent startupDone, so it is sent here only when
            // FormShow itself threw; an exception from Run leaves ok true.
            if (!ok) emit startupDone(false);
        }
        // engine_ is cleared before the engine goes out of scope, so no request reaches a
        // destroyed engine.
        std::lock_guard lock(engineMutex_);
        engine_ = nullptr;
    }
    syss_SetErrorDialog(nullptr);
    syss_SetLogSink(nullptr);
    startupFailed_.store(!ok);
    ended_.store(true);
}

void TServiceThread::RequestStart() {
    std::lock_guard lock(engineMutex_);
    if (engine_) engine_->RequestStart();
}

void TServiceThread::RequestStop() {
    std::lock_guard lock(engineMutex_);
    if (engine_) engine_->RequestStop();
}

void TServiceThread::RequestClose(bool abortWork) {
    std::lock_guard lock(engineMutex_);
    if (engine_) {
        engine_->RequestClose(abortWork);
    } else {
        pendingClose_ = true;
        // A later close without abort does not cancel an earlier one that asked to abort.
        pendingAbort_ = pendingAbort_ || abortWork;
    }
}

void TServiceThread::ShowDialog(const ErrorDialogFields& fields) {
    quint64 ticket = 0;
    {
        std::lock_guard lock(dialogMutex_);
        // After release, no dialog is shown or waited for, so the engine never blocks again.
        if (releaseDialogs_) return;
        // Tickets start at 1, and each dialog gets its own.
        ticket = ++nextTicket_;
        openDialogs_.insert(ticket);
    }
    emit errorDialog(fields, ticket);
    std::unique_lock lock(dialogMutex_);
    // The predicate covers spurious wake-ups and a close that arrives before the wait begins.
    dialogClosed_.wait(lock, [&] { return releaseDialogs_ || openDialogs_.count(ticket) == 0; });
}

void TServiceThread::DialogClosed(quint64 ticket) {
    std::lock_guard lock(dialogMutex_);
    // An unknown or repeated ticket erases nothing but still wakes the waiters, and each checks
    // its own ticket again.
    openDialogs_.erase(ticket);
    dialogClosed_.notify_all();
}

void TServiceThread::ReleaseDialogs() {
    std::lock_guard lock(dialogMutex_);
    releaseDialogs_ = true;
    // The flag and the empty set both satisfy every waiter's predicate, so all blocked dialogs
    // return.
    openDialogs_.clear();
    dialogClosed_.notify_all();
}

}  // namespace tobrix
