// Child processes (the FTP server, the `tobrix` program itself) and small
// TCP stand-ins for tests.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tobrix::test {

// A free TCP port on 127.0.0.1 (bound and released; good enough for tests).
int freeLoopbackPort();
// Waits until something accepts connections on 127.0.0.1:port; false after `seconds`.
bool waitForPort(int port, double seconds);

struct ProcessOptions {
    std::string stdoutPath;        // "" : /dev/null (unless stdoutPipe)
    std::string stderrPath;        // "" : /dev/null
    bool stdoutPipe = false;       // standard output into a pipe read through stdoutFd()
    std::vector<std::string> env;  // extra "NAME=value" entries
};

// A child process, killed with the object if still running.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    pid_t pid() const { return pid_; }

    void signal(int sig);
    // The exit status once the process has ended (128 + the signal when a
    // signal ended it), or -1 when it still runs after `seconds`.
    int waitExit(double seconds);
    // The read end of the standard output pipe (stdoutPipe), -1 otherwise;
    // closeStdout() closes it, as a reader that goes away would.
    int stdoutFd() const { return stdoutFd_; }
    void closeStdout();

private:
    pid_t pid_ = -1;
    int status_ = -1;
    int stdoutFd_ = -1;
};

// The path of a program built next to the tests (`tobrix`, `woo-sim`).
std::string builtProgram(const std::string& name);

// Waits until the file holds `text`; false after `seconds`.
bool waitForFileText(const std::string& path, const std::string& text, double seconds);

// A TCP server on 127.0.0.1 that accepts every connection and never sends
// a byte: a database server that hangs after the handshake.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }
    // Waits until at least `n` connections were accepted; false after `seconds`.
    bool waitAccepted(int n, double seconds) const;

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::vector<int> clients_;
    std::thread thread_;
};

// A TCP relay on 127.0.0.1 to a server on another port, which can fall
// silent: the server's answers are then held back (swallowed), as from a
// server that stops answering in the middle of a conversation.
class SilencingProxy {
public:
    explicit SilencingProxy(int targetPort);
    ~SilencingProxy();
    SilencingProxy(const SilencingProxy&) = delete;
    SilencingProxy& operator=(const SilencingProxy&) = delete;
    int port() const { return port_; }
    void silence() { silent_.store(true); }

private:
    void relay(int client);
    int fd_ = -1;
    int port_ = 0;
    int target_;
    std::atomic<bool> stop_{false}, silent_{false};
    std::vector<std::thread> threads_;
};

// A TCP relay from a chosen port of 127.0.0.1 to a server on another port:
// a server that appears when the relay is made (before, the port is closed)
// and vanishes, with every connection cut, when it is destroyed.
class TcpRelay {
public:
    TcpRelay(int listenPort, int targetPort);  // throws when the port cannot be bound
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;
    int accepted() const { return accepted_.load(); }

private:
    void relay(int client);
    int fd_ = -1;
    int target_;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> relays_;
};

}  // namespace tobrix::test
