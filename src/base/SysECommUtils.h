// The activity log and the error dialog.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

enum TLogMessageType { lmtInformation = 0, lmtWarning = 1, lmtError = 2 };
enum TLogDirection { ldNone = 0, ldIn = 1, ldOut = 2 };

// Where log lines go besides the in-memory log (standard output for the
// headless service, the window's memo for the GUI).
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void line(const std::string& text) = 0;
};

// The error dialog: the headless service prints it, the window shows it.
struct ErrorDialogFields {
    std::string errorNo, message, prgName, routine, version, logMsg;
};
class ErrorDialog {
public:
    virtual ~ErrorDialog() = default;
    virtual void show(const ErrorDialogFields& fields) = 0;
};

// The log keeps at most 1000 lines before an entry is added.
constexpr size_t kMemoMaxLines = 1000;

void syss_WriteMemo(const std::string& xMessage, TLogMessageType type = lmtInformation, TLogDirection dir = ldNone);
// A log entry kept back by syss_HoldMemo.
struct TMemoEntry {
    std::string message;
    TLogMessageType type = lmtInformation;
    TLogDirection dir = ldNone;
};
// While a hold is set, entries are appended to `held` instead of the log
// (pending window messages still run). The batched publishing holds the
// lines of each trigger and writes them when the dispatcher reaches that
// trigger, so the log reads as if the triggers had been published one by
// one. nullptr ends the hold.
void syss_HoldMemo(std::vector<TMemoEntry>* held);
// The same for the calling thread alone, and without running window
// messages: a worker thread's lines are kept for the thread that owns the
// log, which writes them (syss_WriteHeld) once the work is joined.
void syss_HoldThreadMemo(std::vector<TMemoEntry>* held);
// Writes held entries to the log, in order.
void syss_WriteHeld(const std::vector<TMemoEntry>& entries);
// Builds one log line for the given local time.
std::string syss_FormatMemoLine(const std::string& xMessage, TLogMessageType type, TLogDirection dir,
                                const std::tm& when);
void sfg_ErrorDlg(const std::string& xErrorNo, const std::string& xMessage, const std::string& xPrgName,
                  const std::string& xRoutine);

// The log as it stands (the window's memo).
const std::deque<std::string>& syss_MemoLines();

void syss_SetLogSink(LogSink* sink);            // not owned; nullptr: none
void syss_SetErrorDialog(ErrorDialog* dialog);  // not owned; nullptr: none
ErrorDialog* syss_ErrorDialogInUse();
// Called after every entry and dialog: lets pending window messages run.
void syss_SetPumpHook(std::function<void()> hook);
void syss_ProcessMessages();
// The clock the log stamps with; tests set a fixed time.
void syss_SetClock(std::function<std::chrono::system_clock::time_point()> clock);
std::chrono::system_clock::time_point syss_Now();
// Secrets (passwords, the shop's consumer secret) that must never be shown:
// any registered text of three or more characters is replaced by "*****" in
// log lines and error dialogs, as a last guard behind callers that never put
// them into messages in the first place. A secret is found in every form a
// program may have turned it into on its way back: in any letter case,
// URL-encoded (a blank as "+" or "%20"), JSON-escaped (with or without "\/"
// and \u escapes) and base64-encoded, alone or inside a longer encoded text.
void syss_AddSecret(const std::string& secret);
void syss_ClearSecrets();
std::string syss_MaskSecrets(std::string text);
// Control characters that came from outside (a NUL, an escape sequence that
// would clear a terminal or set its title) written as visible escapes
// ("\x1B", "\u009B"); line breaks and tabs stay. Every log line and error
// dialog passes through it.
std::string syss_EscapeControls(std::string_view text);

// The program's version ("M.mm.rr"), shown by the error dialog; set at
// start-up from the build's version (sm_Version).
extern std::string gVersion;

// Clears the log, sinks, hook, clock and secrets (tests).
void syss_Reset();

}  // namespace tobrix
