#include "base/SysECommUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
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
thread_local std::vector<TMemoEntry>* tHeld = nullptr;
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

namespace {

// One form in which a secret can appear in a text. Forms made of letters a
// program may change the case of (the secret itself, its URL and JSON
// escapes) match in any case; base64 is case-sensitive and matches exactly.
struct SecretForm {
    std::string text;  // lower-cased when caseless
    bool caseless;
};
std::vector<SecretForm> gSecretForms;

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Percent-encoding of every byte but the unreserved ones; a blank as "+"
// (form encoding) or as "%20".
std::string urlEncoded(std::string_view s, bool plusForBlank) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ' && plusForBlank) {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The secret inside a JSON string: quotes, backslashes and control
// characters escaped; optionally "/" as "\/" and every non-ASCII character
// as \uXXXX (UTF-16, surrogate pairs beyond the BMP).
std::string jsonEscaped(std::string_view s, bool slash, bool asciiOnly) {
    std::string out;
    char buf[16];
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '/' && slash) {
            out += "\\/";
        } else if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c >= 0x80 && asciiOnly) {
            size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (i + len > s.size()) len = 1;
            char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            i += len - 1;
            if (cp >= 0x10000) {
                cp -= 0x10000;
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(0xD800 + (cp >> 10)));
                out += buf;
                cp = 0xDC00 + (cp & 0x3FF);
            }
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The base64 characters that depend on the secret alone when it stands at
// byte offset `shift` (0, 1 or 2) of a longer encoded text: a secret inside
// "user:secret" is found as well as one encoded by itself.
std::string base64Core(std::string_view secret, size_t shift) {
    const std::string encoded = sfg_Base64(std::string(shift, '\0') + std::string(secret));
    const size_t first = (8 * shift + 5) / 6;
    const size_t end = 8 * (shift + secret.size()) / 6;
    return end > first ? encoded.substr(first, end - first) : std::string();
}

void addForm(std::string text, bool caseless) {
    if (caseless) text = asciiLower(text);
    for (const auto& f : gSecretForms)
        if (f.text == text && f.caseless == caseless) return;
    gSecretForms.push_back({std::move(text), caseless});
}

// Replaces every occurrence of `form` in `text` (found in `folded`, the
// text lower-cased when the form is caseless) with the mask.
void maskForm(std::string& text, const SecretForm& form) {
    static const std::string kMask = "*****";
    std::string folded = form.caseless ? asciiLower(text) : std::string();
    const std::string& hay = form.caseless ? folded : text;
    std::string out;
    size_t from = 0;
    for (size_t p = hay.find(form.text); p != std::string::npos; p = hay.find(form.text, from)) {
        out.append(text, from, p - from);
        out += kMask;
        from = p + form.text.size();
    }
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

}  // namespace

void syss_AddSecret(const std::string& secret) {
    if (secret.size() < 3) return;  // shorter texts would mask ordinary words
    for (const auto& s : gSecrets)
        if (s == secret) return;
    gSecrets.push_back(secret);
    addForm(secret, true);
    addForm(urlEncoded(secret, true), true);
    addForm(urlEncoded(secret, false), true);
    for (bool slash : {false, true})
        for (bool ascii : {false, true}) addForm(jsonEscaped(secret, slash, ascii), true);
    const std::string whole = sfg_Base64(secret);
    addForm(whole, false);
    // A core shorter than six characters would mask ordinary words.
    for (size_t shift = 0; shift < 3; ++shift) {
        const std::string core = base64Core(secret, shift);
        if (core.size() >= 6) addForm(core, false);
    }
    // The longest forms first, so that no part of a long one is left over.
    std::stable_sort(gSecretForms.begin(), gSecretForms.end(),
                     [](const SecretForm& a, const SecretForm& b) { return a.text.size() > b.text.size(); });
}

void syss_ClearSecrets() {
    gSecrets.clear();
    gSecretForms.clear();
}

std::string syss_MaskSecrets(std::string text) {
    for (const auto& form : gSecretForms) maskForm(text, form);
    return text;
}

std::string syss_EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char buf[16];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control character (U+0080 to U+009F), e.g. the one-byte CSI.
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
            out += buf;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void syss_WriteMemo(const std::string& xMessage, TLogMessageType type, TLogDirection dir) {
    if (tHeld) {
        tHeld->push_back(TMemoEntry{xMessage, type, dir});
        return;
    }
    if (gHeld) {
        gHeld->push_back(TMemoEntry{xMessage, type, dir});
        syss_ProcessMessages();
        return;
    }
    std::time_t t = std::chrono::system_clock::to_time_t(syss_Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string line =
        syss_FormatMemoLine(syss_EscapeControls(gSecrets.empty() ? xMessage : syss_MaskSecrets(xMessage)), type, dir, tm);
    while (gMemo.size() > kMemoMaxLines) gMemo.pop_front();
    gMemo.push_back(line);
    if (gSink) gSink->line(line);
    syss_ProcessMessages();
}

void syss_HoldMemo(std::vector<TMemoEntry>* held) { gHeld = held; }
void syss_HoldThreadMemo(std::vector<TMemoEntry>* held) { tHeld = held; }

void syss_WriteHeld(const std::vector<TMemoEntry>& entries) {
    for (const TMemoEntry& e : entries) syss_WriteMemo(e.message, e.type, e.dir);
}

void sfg_ErrorDlg(const std::string& xErrorNo, const std::string& xMessage, const std::string& xPrgName,
                  const std::string& xRoutine) {
    ErrorDialogFields f{xErrorNo, kCR + syss_EscapeControls(syss_MaskSecrets(xMessage)), xPrgName, xRoutine,
                        "Version : " + gVersion, ""};
    if (!sfg_Trim(gErrorLogMsg).empty()) {
        f.logMsg = syss_EscapeControls(syss_MaskSecrets(gErrorLogMsg));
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
    syss_ClearSecrets();
}

}  // namespace tobrix
