#include "net/FtpUpload.h"

#include <curl/curl.h>

#include <cstring>

#include "base/ErrorState.h"
#include "base/TextHelpers.h"
#include "db/MachineConfig.h"

namespace tobrix {

namespace {
// Points at the caller's string, which must outlive the transfer; pos counts the bytes already
// handed to libcurl.
struct UploadSource {
    const std::string* data;
    size_t pos;
};

// Copies at most size*nitems bytes from pos onward, and returning 0 once pos reaches the end tells
// libcurl the upload is complete: 250 bytes with 100 bytes of room go out as 100, 100, 50, then 0.
size_t readUpload(char* buffer, size_t size, size_t nitems, void* userp) {
    auto* src = static_cast<UploadSource*>(userp);
    const size_t room = size * nitems;
    const size_t left = src->data->size() - src->pos;
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, src->data->data() + src->pos, n);
    src->pos += n;
    return n;
}

// Escapes each segment between slashes on its own so the slashes stay folder separators: "new
// pics/a b.jpg" becomes "new%20pics/a%20b.jpg". An empty segment, as in "a//b", stays empty, and
// so does a segment whose escape fails.
std::string encodePath(CURL* curl, const std::string& path) {
    std::string out;
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        char* enc = curl_easy_escape(curl, seg.c_str(), static_cast<int>(seg.size()));
        out += enc ? enc : "";
        curl_free(enc);
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}
}  // namespace

bool sfg_FTPUpload(const std::string& xHost, const std::string& xUser, const std::string& xPwd,
                   const std::string& xFileStream, const std::string& xRemoteFileName, const std::string& xPort) {
    // Stays 0, libcurl's default, unless the whole trimmed text is a number: "21x" parses 21 with
    // used 2, so it falls back to 0. Empty or non-numeric text, and numbers out of range, throw
    // and also give 0.
    long port = 0;
    try {
        size_t used = 0;
        port = std::stol(sfg_Trim(xPort), &used);
        if (used != sfg_Trim(xPort).size()) port = 0;
    } catch (...) {
        port = 0;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        gErrorMsg = "FTP upload failed: the transfer library could not be initialised";
        return false;
    }
    std::string remote = xRemoteFileName;
    while (!remote.empty() && remote.front() == '/') remote.erase(0, 1);
    const std::string url = "ftp://" + sfg_Trim(xHost) + "/" + encodePath(curl, remote);
    UploadSource src{&xFileStream, 0};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // A port outside 1..65535 is ignored, and the URL's default stays.
    if (port > 0 && port < 65536) curl_easy_setopt(curl, CURLOPT_PORT, port);
    curl_easy_setopt(curl, CURLOPT_USERNAME, xUser.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, xPwd.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &src);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(xFileStream.size()));
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);            // binary
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);            // passive
    // No PORT address is set, so the transfer never switches to active mode.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, nullptr);
    curl_easy_setopt(curl, CURLOPT_APPEND, 0L);                  // replace
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR));
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));  // TLS when offered
    if (!gSettings.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, gSettings.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, gSettings.httpConnectTimeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, gSettings.httpTimeout);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    // The reply code is read before cleanup because the handle is gone afterwards. It is read even
    // on failure so the message can name the server's last answer.
    const CURLcode rc = curl_easy_perform(curl);
    long response = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        // libcurl's error buffer is preferred because it is more specific than the generic text
        // for the code.
        std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        gErrorMsg = "FTP upload of " + xRemoteFileName + " to " + sfg_Trim(xHost) + " failed: " + detail;
        if (response) gErrorMsg += " (server reply " + std::to_string(response) + ")";
        return false;
    }
    return true;
}

}  // namespace tobrix
