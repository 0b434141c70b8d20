/*
 * Runs a local HTTP or HTTPS server on its own thread that records each GET or POST to any path
 * and replies with the canned answer the test picked. Impl holds the server, the recorded requests
 * and the current answer. One mutex guards the requests and the answer, since serve runs on the
 * server's threads while the test calls answer() and requests(). The constructor binds and starts
 * listening before it returns; the destructor wakes any hanging handler, stops the server, joins
 * the thread and removes the certificate folder.
 */
#include "SmsGateway.h"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "WooSimTls.h"
#include "base/TextHelpers.h"

namespace tobrix::test {

// Gives "" when the name is absent, so a check can compare without calling count first.
std::string SmsGateway::Request::param(const std::string& name) const {
    const auto it = params.find(name);
    return it == params.end() ? "" : it->second;
}

struct SmsGateway::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool https = false;
    std::string dir, cert, key;
    mutable std::mutex mutex;
    std::condition_variable stopCv;
    bool stopping = false;
    Answer answer = Answer::Accept;
    std::vector<Request> requests;

    void serve(const httplib::Request& req, httplib::Response& res) {
        Request r;
        r.method = req.method;
        r.path = req.path;
        // The raw query is cut from the target after the first "?", so it keeps the client's
        // encoding, while params holds httplib's decoded values.
        const size_t q = req.target.find('?');
        r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
        for (const auto& [k, v] : req.params) r.params.emplace(k, v);
        Answer a;
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(r);
            a = answer;
        }
        switch (a) {
            case Answer::Accept:
                res.set_content(R"({"status":"1","message":"Message sent","details":"queued"})", "application/json");
                break;
            case Answer::Refuse:
                res.set_content(R"({"status":"0","message":"Insufficient credit","details":"account )" +
                                    r.param("username") + " / " + r.param("password") + R"("})",
                                "application/json");
                break;
            case Answer::EchoEncoded: {
                const std::string user = r.param("username"), pw = r.param("password");
                std::string lower = pw, urlLower, json;
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // A byte that is not alphanumeric becomes "%" and two lower-case hex digits: "!"
                // (0x21) gives "%21", "/" (0x2F) gives "%2f".
                static const char* hex = "0123456789abcdef";
                for (unsigned char c : pw) {
                    if (std::isalnum(c)) {
                        urlLower += static_cast<char>(c);
                    } else {
                        urlLower += '%';
                        urlLower += hex[c >> 4];
                        urlLower += hex[c & 15];
                    }
                }
                // As text that still carries JSON escapes once the answer is parsed.
                for (char c : pw) {
                    // A slash or quote gets an escaped backslash first, and a quote is escaped
                    // itself, so a"b is sent as a\\\"b and parses to a\"b.
                    if (c == '/' || c == '"') json += "\\\\";
                    json += c == '"' ? std::string("\\\"") : std::string(1, c);
                }
                res.set_content(R"({"status":"0","message":"bad login )" + lower + R"(","details":"query password=)" +
                                    urlLower + " auth=Basic " + tobrix::sfg_Base64(user + ":" + pw) + " json=" + json +
                                    R"("})",
                                "application/json");
                break;
            }
            case Answer::Html:
                res.set_content("<html><body><h1>Gateway maintenance</h1></body></html>", "text/html");
                break;
            case Answer::ServerError:
                res.status = 500;
                res.set_content("<html><body>Internal error</body></html>", "text/html");
                break;
            case Answer::Hang: {
                // wait_for releases the shared mutex while it waits, until the destructor sets
                // stopping or 30 seconds pass, then answers success.
                std::unique_lock<std::mutex> lock(mutex);
                stopCv.wait_for(lock, std::chrono::seconds(30), [this] { return stopping; });
                res.set_content(R"({"status":"1"})", "application/json");
                break;
            }
        }
    }
};

SmsGateway::SmsGateway(bool https) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.https = https;
    if (https) {
        // mkdtemp rewrites the X's in place, hence the write through tmpl.data().
        std::string tmpl = (std::filesystem::temp_directory_path() / "sms-gw-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
        d.dir = tmpl;
        std::string why;
        if (!woosim::makeSelfSignedCertificate(d.dir, d.cert, d.key, why)) throw std::runtime_error(why);
        d.server = std::make_unique<httplib::SSLServer>(d.cert.c_str(), d.key.c_str());
    } else {
        d.server = std::make_unique<httplib::Server>();
    }
    // Captures the Impl by reference; it stays on the heap for the object's whole life, so its
    // address holds while the server thread uses it.
    auto handler = [&d](const httplib::Request& req, httplib::Response& res) { d.serve(req, res); };
    d.server->Post(".*", handler);
    d.server->Get(".*", handler);
    d.port = d.server->bind_to_any_port("127.0.0.1");
    if (d.port <= 0) throw std::runtime_error("the SMS gateway cannot bind");
    d.thread = std::thread([&d] { d.server->listen_after_bind(); });
    // Polls for up to about 2000 ms so a request sent right after construction finds the server
    // listening; it goes on even if the server never reports running.
    for (int i = 0; i < 2000 && !d.server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SmsGateway::~SmsGateway() {
    Impl& d = *impl_;
    {
        // Setting stopping and notifying before server->stop() wakes a Hang handler at once
        // instead of after its 30-second wait.
        std::lock_guard<std::mutex> lock(d.mutex);
        d.stopping = true;
    }
    d.stopCv.notify_all();
    d.server->stop();
    if (d.thread.joinable()) d.thread.join();
    if (!d.dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(d.dir, ec);
    }
}

std::string SmsGateway::address() const {
    return std::string(impl_->https ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) +
           "/api/sms.php?";
}

// Empty for a plain HTTP gateway, since only the HTTPS branch fills the certificate path.
const std::string& SmsGateway::caFile() const { return impl_->cert; }

void SmsGateway::answer(Answer a) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->answer = a;
}

std::vector<SmsGateway::Request> SmsGateway::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

}  // namespace tobrix::test
