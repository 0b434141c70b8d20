// A stand-in for the HTTP SMS gateway on 127.0.0.1 (an ephemeral port): it
// records every request and answers as told.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tobrix::test {

class SmsGateway {
public:
    enum class Answer {
        Accept,       // 200 {"status":"1","message":"Message sent","details":"..."}
        Refuse,       // 200 {"status":"0","message":"Insufficient credit","details": <echoes the password>}
        EchoEncoded,  // 200 {"status":"0", message and details echo the user and password lower-cased,
                      // URL-encoded with lower-case hex, base64-encoded ("user:password") and JSON-escaped}
        Html,         // 200 with an HTML page
        ServerError,  // 500 with an HTML page
        Hang,         // answers nothing until the client gives up (or the gateway stops)
    };
    struct Request {
        std::string method;
        std::string path;
        std::string query;                             // raw, still encoded
        std::multimap<std::string, std::string> params;  // decoded
        size_t count(const std::string& name) const { return params.count(name); }
        std::string param(const std::string& name) const;
    };

    explicit SmsGateway(bool https = false);
    ~SmsGateway();
    SmsGateway(const SmsGateway&) = delete;
    SmsGateway& operator=(const SmsGateway&) = delete;

    // "http://127.0.0.1:PORT/api/sms.php?" (https:// when made so).
    std::string address() const;
    // The self-signed certificate a client trusts (https only).
    const std::string& caFile() const;
    void answer(Answer a);
    std::vector<Request> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tobrix::test
