/*
 * Keeps the activity log in memory, passes each new line to an optional sink, and shows error
 * dialogs through an optional dialog object. syss_WriteMemo stamps a message with syss_Now,
 * formats it with syss_FormatMemoLine, drops the oldest lines, appends the new one, hands it to
 * the sink and then runs the pump hook. The sink, dialog, pump and clock are file-level pointers
 * and functions set by the setters and not owned here; syss_Reset empties the log and unsets all
 * four.
 */
#include "app/SysECommUtils.h"

#include <ctime>

#include "db/SysFuncGlobal.h"

namespace tobrix {

namespace {
std::deque<std::string> gMemo;
LogSink* gSink = nullptr;
ErrorDialog* gDialog = nullptr;
std::function<void()> gPump;
std::function<std::chrono::system_clock::time_point()> gClock;
}  // namespace

std::chrono::system_clock::time_point syss_Now() { return gClock ? gClock() : std::chrono::system_clock::now(); }

// Example: a warning coming in at 5 March 14:07:09 gives "? <- [03/05-14:07:09]  text".
std::string syss_FormatMemoLine(const std::string& xMessage, TLogMessageType type, TLogDirection dir,
                                const std::tm& when) {
    std::string line;
    switch (type) {
        case lmtWarning: line = "? "; break;
        case lmtError: line = "! "; break;
        default: line = " "; break;
    }
    switch (dir) {
        case ldIn: line += "<- "; break;
        case ldOut: line += "-> "; break;
        default: line += " "; break;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%02d/%02d-%02d:%02d:%02d]  ", when.tm_mon + 1, when.tm_mday, when.tm_hour,
                  when.tm_min, when.tm_sec);
    line += stamp;
    line += xMessage;
    return line;
}

void syss_WriteMemo(const std::string& xMessage, TLogMessageType type, TLogDirection dir) {
    std::time_t t = std::chrono::system_clock::to_time_t(syss_Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string line = syss_FormatMemoLine(xMessage, type, dir, tm);
    while (gMemo.size() > kMemoMaxLines) gMemo.pop_front();
    gMemo.push_back(line);
    if (gSink) gSink->line(line);
    syss_ProcessMessages();
}

void sfg_ErrorDlg(const std::string& xErrorNo, const std::string& xMessage, const std::string& xPrgName,
                  const std::string& xRoutine) {
    ErrorDialogFields f{xErrorNo, kCR + xMessage, xPrgName, xRoutine, "Version : " + gVersion, ""};
    // The extra log line is used once: it is copied and cleared, so only the next dialog shows it.
    // A blank-only value is neither shown nor cleared.
    if (!sfg_Trim(gErrorLogMsg).empty()) {
        f.logMsg = gErrorLogMsg;
        gErrorLogMsg.clear();
    }
    // With no dialog set, nothing is shown, but the pump still runs.
    if (gDialog) gDialog->show(f);
    syss_ProcessMessages();
}

// The reference is to the live deque, so later writes change what the caller sees.
const std::deque<std::string>& syss_MemoLines() { return gMemo; }
void syss_SetLogSink(LogSink* sink) { gSink = sink; }
void syss_SetErrorDialog(ErrorDialog* dialog) { gDialog = dialog; }
void syss_SetPumpHook(std::function<void()> hook) { gPump = std::move(hook); }
void syss_ProcessMessages() {
    if (gPump) gPump();
}
void syss_SetClock(std::function<std::chrono::system_clock::time_point()> clock) { gClock = std::move(clock); }

void syss_Reset() {
    gMemo.clear();
    gSink = nullptr;
    gDialog = nullptr;
    gPump = nullptr;
    gClock = nullptr;
}

}  // namespace tobrix
