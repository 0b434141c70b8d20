// Starting helper server processes for tests (the FTP server).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tobrix::test {

// A free TCP port on 127.0.0.1 (bound and released; good enough for tests).
int freeLoopbackPort();
// Waits until something accepts connections on 127.0.0.1:port; false after `seconds`.
bool waitForPort(int port, double seconds);

// A child process killed with the object.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace tobrix::test
