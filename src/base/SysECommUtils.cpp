#include "base/SysECommUtils.h"

#include <ctime>
#include <vector>

#include "base/ErrorState.h"
#include "base/TextHelpers.h"

namespace tobrix {

std::string gVersion;

namespace {
std::deque<std::string> gMemo;
LogSink* gSink = nullptr;
ErrorDialog* gDialog = nullptr;
std::function<void()> gPump;
std::function<std::chrono::system_clock::time_point()> gClock;
std::vector<std::string> gSecrets;
std::vector<TMemoEntry>* gHeld = nullptr;
}  // namespace

std::chrono::system_clock::time_point syss_Now() { return gClock ? gClock() : std::chrono::system_clock::now(); }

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
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "[%02d/%02d-%02d:%02d:%02d]  ", when.tm_mon + 1, when.tm_mday, when.tm_hour,
                  when.tm_min, when.tm_sec);
    line += stamp;
    line += xMessage;
    return line;
}

void syss_AddSecret(const std::string& secret) {
    if (secret.size() < 3) return;  // shorter texts would mask ordinary words
    for (const auto& s : gSecrets)
        if (s == secret) return;
    gSecrets.push_back(secret);
}

void syss_ClearSecrets() { gSecrets.clear(); }

std::string syss_MaskSecrets(std::string text) {
    for (const auto& s : gSecrets) {
        size_t p = text.find(s);
        while (p != std::string::npos) {
            text.replace(p, s.size(), "*****");
            p = text.find(s, p + 5);
        }
    }
    return text;
}

void syss_WriteMemo(const std::string& xMessage, TLogMessageType type, TLogDirection dir) {
    if (gHeld) {
        gHeld->push_back(TMemoEntry{xMessage, type, dir});
        syss_ProcessMessages();
        return;
    }
    std::time_t t = std::chrono::system_clock::to_time_t(syss_Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string line = syss_FormatMemoLine(gSecrets.empty() ? xMessage : syss_MaskSecrets(xMessage), type, dir, tm);
    while (gMemo.size() > kMemoMaxLines) gMemo.pop_front();
    gMemo.push_back(line);
    if (gSink) gSink->line(line);
    syss_ProcessMessages();
}

void syss_HoldMemo(std::vector<TMemoEntry>* held) { gHeld = held; }

void syss_WriteHeld(const std::vector<TMemoEntry>& entries) {
    for (const TMemoEntry& e : entries) syss_WriteMemo(e.message, e.type, e.dir);
}

void sfg_ErrorDlg(const std::string& xErrorNo, const std::string& xMessage, const std::string& xPrgName,
                  const std::string& xRoutine) {
    ErrorDialogFields f{xErrorNo, kCR + syss_MaskSecrets(xMessage), xPrgName, xRoutine, "Version : " + gVersion, ""};
    if (!sfg_Trim(gErrorLogMsg).empty()) {
        f.logMsg = syss_MaskSecrets(gErrorLogMsg);
        gErrorLogMsg.clear();
    }
    if (gDialog) gDialog->show(f);
    syss_ProcessMessages();
}

const std::deque<std::string>& syss_MemoLines() { return gMemo; }
void syss_SetLogSink(LogSink* sink) { gSink = sink; }
void syss_SetErrorDialog(ErrorDialog* dialog) { gDialog = dialog; }
ErrorDialog* syss_ErrorDialogInUse() { return gDialog; }
void syss_SetPumpHook(std::function<void()> hook) { gPump = std::move(hook); }
void syss_ProcessMessages() {
    if (gPump) gPump();
}
void syss_SetClock(std::function<std::chrono::system_clock::time_point()> clock) { gClock = std::move(clock); }

void syss_Reset() {
    gMemo.clear();
    gHeld = nullptr;
    gSink = nullptr;
    gDialog = nullptr;
    gPump = nullptr;
    gClock = nullptr;
    gSecrets.clear();
}

}  // namespace tobrix
