// A self-signed certificate for the simulator's HTTPS mode.
#pragma once

#include <string>

namespace woosim {

// Makes an EC P-256 key and a self-signed certificate for "localhost" and
// 127.0.0.1 (usable as its own CA), writes both as PEM files into `folder`
// ("cert.pem", "key.pem"). False with a reason on failure.
bool makeSelfSignedCertificate(const std::string& folder, std::string& certFile, std::string& keyFile,
                               std::string& why);

}  // namespace woosim
