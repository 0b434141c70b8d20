#include "app/HeadlessService.h"

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "app/IdleTickFold.h"
#include "base/AbortFlag.h"
#include "base/Watchdog.h"
#include "db/MachineConfig.h"

namespace tobrix {

namespace {

std::atomic<int> gSignals{0};
std::atomic<int> gReloads{0};

extern "C" void onReloadSignal(int) { gReloads.fetch_add(1); }

extern "C" void onStopSignal(int) {
    // The first signal stops and closes after the row in progress; a second
    // one cuts the work short (abort flag: a transfer in flight gives up)
    // and arms the watchdog, which ends the process if the work is stuck in
    // a call that no flag reaches (a database driver waiting on a server).
    if (gSignals.fetch_add(1) >= 1) {
        app_AbortFlag().store(true);
        app_WatchdogArmHardStop(kHardStopGrace);
    }
}

class SignalScope {
public:
    explicit SignalScope(bool active) : active_(active) {
        gSignals.store(0);
        gReloads.store(0);
        if (!active_) return;
        app_WatchdogStart();
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        // The handler only counts; the engine reads the count at its pump
        // points. Without SA_RESTART a signal that lands in a blocking
        // write (the log on a full pipe) or a database read fails that call
        // with EINTR: standard output would go bad and the log stop there.
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
        struct sigaction hup {};
        hup.sa_handler = onReloadSignal;
        sigemptyset(&hup.sa_mask);
        hup.sa_flags = SA_RESTART;
        sigaction(SIGHUP, &hup, &oldHup_);
    }
    ~SignalScope() {
        if (!active_) return;
        app_WatchdogDisarmHardStop();
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGHUP, &oldHup_, nullptr);
    }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

private:
    bool active_;
    struct sigaction oldInt_ {}, oldTerm_ {}, oldHup_ {};
};

// The text after the entry's stamp starts here ("]  " ends the stamp).
size_t messageColumn(const std::string& entry) {
    size_t p = entry.find("]  ");
    return p == std::string::npos ? 0 : p + 3;
}

// The syslog priority of a log entry, from the mark its format starts with.
const char* priorityOf(const std::string& entry) {
    if (entry.rfind("! ", 0) == 0) return "<3>";
    if (entry.rfind("? ", 0) == 0) return "<4>";
    return "<6>";
}

}  // namespace

bool app_IsJournalStream(int fd) {
    const char* v = std::getenv("JOURNAL_STREAM");
    if (!v || !*v) return false;
    unsigned long long dev = 0, ino = 0;
    char extra = 0;
    if (std::sscanf(v, "%llu:%llu%c", &dev, &ino, &extra) != 2) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    return static_cast<unsigned long long>(st.st_dev) == dev && static_cast<unsigned long long>(st.st_ino) == ino;
}

int app_SignalCount() { return gSignals.load(); }
int app_ReloadSignalCount() { return gReloads.load(); }

void StreamLogSink::line(const std::string& text) {
    if (ended_) return;
    const size_t column = messageColumn(text);
    const std::string indent(column, ' ');
    // Every line of a multi-line entry keeps the entry's priority.
    const std::string priority = journal_ ? priorityOf(text) : "";
    size_t start = 0;
    bool first = true;
    while (true) {
        size_t br = text.find_first_of("\r\n", start);
        std::string piece = text.substr(start, br == std::string::npos ? std::string::npos : br - start);
        out_ << priority;
        if (!first) out_ << indent;
        out_ << piece << '\n';
        first = false;
        if (br == std::string::npos) break;
        start = br + 1;
        if (text[br] == '\r' && start < text.size() && text[start] == '\n') ++start;
        if (start >= text.size()) break;
    }
    out_.flush();
    if (!out_) {
        ended_ = true;
        if (note_)
            *note_ << "tobrix: the activity log's output was closed; the service goes on without it.\n" << std::flush;
    }
}

void StreamErrorDialog::show(const ErrorDialogFields& f) {
    ++count_;
    std::ostringstream text;
    write(f, text);
    if (!journal_) {
        err_ << text.str();
    } else {
        std::istringstream lines(text.str());
        for (std::string l; std::getline(lines, l);) err_ << "<3>" << l << '\n';
    }
    err_.flush();
}

void StreamErrorDialog::write(const ErrorDialogFields& f, std::ostream& err_) {
    err_ << "System Error\n";
    err_ << "  Error Number : " << f.errorNo << "\n";
    err_ << "  Program Name : " << f.prgName << "\n";
    err_ << "  Routine      : " << f.routine << "\n";
    err_ << "  Message      :";
    // The message box starts with a line break; each of its lines is indented.
    std::string msg = f.message;
    size_t start = 0;
    while (start <= msg.size()) {
        size_t br = msg.find_first_of("\r\n", start);
        std::string piece = msg.substr(start, br == std::string::npos ? std::string::npos : br - start);
        if (start == 0 && piece.empty() && br != std::string::npos) {
            // the leading line break of the message box
        } else {
            err_ << "\n    " << piece;
        }
        if (br == std::string::npos) break;
        start = br + 1;
        if (msg[br] == '\r' && start < msg.size() && msg[start] == '\n') ++start;
    }
    err_ << "\n";
    if (!f.logMsg.empty()) err_ << "  Log Message  : " << f.logMsg << "\n";
    err_ << "  " << f.version << "\n";
}

int app_RunHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err) {
    StreamLogSink sink(out, &err, options.journal);
    IdleTickFold fold(sink, [] { return syss_Now(); });
    StreamErrorDialog dialog(err, options.journal);
    syss_SetLogSink(&fold);
    syss_SetErrorDialog(&dialog);
    SignalScope signals(options.handleSignals);

    int handledSignals = 0, handledReloads = 0;
    ServiceEngine* enginePtr = nullptr;
    ServiceOptions so;
    so.configPath = options.configPath;
    so.configSearched = options.configSearched;
    so.onTickBegin = [&](bool showInFull) {
        const int setting = gSettings.foldIdleTicks;
        fold.SetEnabled(setting < 0 ? options.foldIdleTicks : setting == 1);
        fold.BeginTick(showInFull);
    };
    so.onTickEnd = [&](const TickReport& tick) { fold.EndTick(tick.idle, tick.paused); };
    so.onStopping = [&] { fold.Flush(); };
    so.homePath = options.homePath;
    so.sqlTracePath = options.sqlTracePath;
    so.clock = options.clock;
    so.tlsCheck = options.tlsCheck;
    so.windowTexts = false;
    so.poll = [&] {
        const int reloads = gReloads.load();
        if (reloads != handledReloads && enginePtr) {
            handledReloads = reloads;  // before logging: the log line pumps and polls again
            syss_WriteMemo(enginePtr->State() == ServiceState::RunningInTick
                               ? "Reload signal (SIGHUP) received: the configuration is read again when the tick "
                                 "in progress has ended."
                               : "Reload signal (SIGHUP) received.",
                           lmtInformation, ldIn);
            enginePtr->RequestReload();
        }
        const int n = gSignals.load();
        if (n == handledSignals || !enginePtr) return;
        const int before = handledSignals;
        handledSignals = n;  // before logging: the log line pumps and polls again
        if (before == 0) {
            // Without a window, Stop is followed by Close: the row in progress completes.
            syss_WriteMemo("Stop signal received: the service stops after the row in progress and exits.",
                           lmtInformation, ldIn);
            enginePtr->RequestStop();
            enginePtr->RequestClose(false);
        }
        if (n >= 2 && before < 2) {
            const auto grace = std::chrono::duration_cast<std::chrono::seconds>(kHardStopGrace).count();
            syss_WriteMemo("Second stop signal: the work in progress is cut short; the process ends within " +
                               std::to_string(grace) + " s at the latest.",
                           lmtWarning, ldIn);
            enginePtr->RequestClose(true);
        }
    };

    int status = kExitOk;
    {
        ServiceEngine engine(so);
        enginePtr = &engine;
        if (options.onEngine) options.onEngine(engine);
        if (!engine.FormShow(options.args)) {
            switch (engine.StartupResult()) {
                case StartupEnd::Outage: status = kExitOutage; break;
                case StartupEnd::Stopped: status = kExitOk; break;
                default: status = kExitStartupFailed; break;
            }
        } else {
            // No Start button without a window: the cycle starts at once.
            if (engine.State() == ServiceState::Stopped) engine.btnStartClick();
            ServiceEngine::RunLimits limits;
            limits.maxTicks = options.once ? 1 : options.maxTicks;
            limits.firstTickAtOnce = options.once;
            limits.closeWhenStopped = true;
            engine.Run(limits);
            if (options.once && (engine.TickCount() == 0 || engine.LastTickFailed())) status = kExitTickFailed;
        }
        enginePtr = nullptr;
    }
    fold.Flush();
    syss_SetLogSink(nullptr);
    syss_SetErrorDialog(nullptr);
    return status;
}

}  // namespace tobrix
