// Upload of one file to an FTP server (the product pictures).
#pragma once

#include <string>

namespace tobrix {

// Stores `xFileStream` as `xRemoteFileName` (folders created as needed) on
// the FTP server `xHost` (port `xPort`; empty or invalid: the default),
// binary, passive, TLS when the server offers it, within the configured
// connect and transfer time-outs. False with the reason in gErrorMsg.
bool sfg_FTPUpload(const std::string& xHost, const std::string& xUser, const std::string& xPwd,
                   const std::string& xFileStream, const std::string& xRemoteFileName, const std::string& xPort);

}  // namespace tobrix
