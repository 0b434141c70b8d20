/*
 * Gives tests processes and TCP endpoints to drive. ChildProcess forks and execs a program with
 * redirected output and reaps it by polling waitpid, ending it with SIGTERM and then SIGKILL when
 * destroyed. SilentListener, SilencingProxy and TcpRelay each listen on loopback and run a
 * background accept loop that polls every 100 ms and checks an atomic stop flag. Each destructor
 * sets that flag and joins its threads before closing sockets. Deadlines use the steady clock, so
 * wall-clock changes made by tests don't shorten or stretch the waits.
 */
#include "ProcessHelpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tobrix::test {

namespace {

using Clock = std::chrono::steady_clock;

// Fractional seconds are converted to the clock's tick type. For example, after(0.25) is 250 ms
// from now.
Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Port 0 asks the kernel for any free port when it is bound.
sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// Points `target` at a file (created or truncated), or at /dev/null.
void redirect(int target, const std::string& path) {
    // An empty path discards the output. If the open fails, the target descriptor is left as
    // inherited.
    const int fd = path.empty() ? open("/dev/null", O_WRONLY) : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    dup2(fd, target);
    close(fd);
}

}  // namespace

int freeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    // Binding to port 0 makes the kernel choose the port, which getsockname then reads back. The
    // socket is closed, so another process could take the port before the caller uses it.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        throw std::runtime_error("cannot bind a loopback port");
    }
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool waitForPort(int port, double seconds) {
    const auto deadline = after(seconds);
    while (Clock::now() < deadline) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(port);
        // A fresh socket is needed for each attempt, because a failed connect leaves a socket
        // unusable. Success means a listener is already accepting.
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    std::vector<char*> args;
    // execv needs a null-terminated array of char pointers. These point into argv's strings, which
    // outlive the exec call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    // The pipe is made before fork so both processes share it.
    if (options.stdoutPipe && pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (options.stdoutPipe) {
            // The child keeps only the write end, now on stdout. Closing both originals lets the
            // parent's reader see end of file once the child exits.
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
        } else {
            redirect(STDOUT_FILENO, options.stdoutPath);
        }
        redirect(STDERR_FILENO, options.stderrPath);
        // The child starts with the default signal dispositions, whatever
        // the test program set.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        // putenv keeps the pointers rather than copying the strings. They stay valid here because
        // execv follows at once.
        for (const auto& e : options.env) putenv(const_cast<char*>(e.c_str()));
        execv(args[0], args.data());
        // The child reaches this only when execv fails. _exit skips the atexit handlers and stream
        // flushes copied from the test process, and 127 marks an exec failure.
        _exit(127);
    }
    if (options.stdoutPipe) {
        // The parent closes its write end. Otherwise reads on stdoutFd_ would never see end of
        // file.
        close(pipeFds[1]);
        stdoutFd_ = pipeFds[0];
    }
}

ChildProcess::~ChildProcess() {
    closeStdout();
    // Only a child not yet reaped is signalled. It gets 2 seconds to end on SIGTERM, then SIGKILL
    // and up to 10 more seconds.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGTERM);
        if (waitExit(2) < 0) {
            kill(pid_, SIGKILL);
            waitExit(10);
        }
    }
}

void ChildProcess::signal(int sig) {
    if (pid_ > 0 && status_ < 0) kill(pid_, sig);
}

int ChildProcess::waitExit(double seconds) {
    // The status is cached after the first reap, because waitpid cannot report the same child
    // twice.
    if (status_ >= 0) return status_;
    const auto deadline = after(seconds);
    while (true) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            // A normal exit gives its code. A signal gives 128 plus the signal number, so SIGTERM
            // (15) gives 143.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status_;
        }
        // -1 means still running. status_ stays -1, so later calls, signal() and the destructor
        // still treat the child as live.
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChildProcess::closeStdout() {
    if (stdoutFd_ >= 0) close(stdoutFd_);
    stdoutFd_ = -1;
}

std::string builtProgram(const std::string& name) {
    // TOBRIX_BINARY_DIR must be defined when this is compiled.
    std::string path = TOBRIX_BINARY_DIR;
    path += '/';
    path += name;
    return path;
}

bool waitForFileText(const std::string& path, const std::string& text, double seconds) {
    const auto deadline = after(seconds);
    while (true) {
        // The file is reopened on every poll, so text appended since the last poll is seen. A file
        // that doesn't exist yet reads as empty.
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        if (ss.str().find(text) != std::string::npos) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

SilentListener::SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The accept loop runs on its own thread. The 100 ms poll timeout bounds how long the
    // destructor waits for it to notice stop_.
    thread_ = std::thread([this] {
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // Clients are kept open until the destructor. Callers see a connected socket that
            // never gets a reply.
            clients_.push_back(c);  // held open, never answered
            accepted_.fetch_add(1);
        }
    });
}

SilentListener::~SilentListener() {
    // stop_ is set and the thread joined before clients_ is walked, so the vector is no longer
    // being changed when it is read.
    stop_.store(true);
    thread_.join();
    for (int c : clients_) close(c);
    close(fd_);
}

bool SilentListener::waitAccepted(int n, double seconds) const {
    const auto deadline = after(seconds);
    // accepted_ is counted by the accept thread. Polling every 20 ms gives up once the deadline
    // passes.
    while (accepted_.load() < n) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

SilencingProxy::SilencingProxy(int targetPort) : target_(targetPort) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The first thread is the acceptor. It starts one relay thread for each accepted connection.
    threads_.emplace_back([this] {
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c >= 0) threads_.emplace_back([this, c] { relay(c); });
        }
    });
}

// Copies bytes both ways until either side closes or the proxy stops.
void SilencingProxy::relay(int client) {
    // Each client gets its own connection to the target. If that connect fails, the client is
    // closed at once.
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(target_);
    if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(server);
        close(client);
        return;
    }
    char buf[65536];
    while (!stop_.load()) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 100) <= 0) continue;
        // Client bytes always reach the server. A short write or end of file ends both
        // connections.
        if (p[0].revents) {
            const ssize_t n = read(client, buf, sizeof buf);
            if (n <= 0 || write(server, buf, static_cast<size_t>(n)) != n) break;
        }
        if (p[1].revents) {
            const ssize_t n = read(server, buf, sizeof buf);
            if (n <= 0) break;
            // Once silenced, server bytes are still read, so the server never blocks on a full
            // buffer, but they are dropped instead of forwarded.
            if (!silent_.load() && write(client, buf, static_cast<size_t>(n)) != n) break;
        }
    }
    close(server);
    close(client);
}

SilencingProxy::~SilencingProxy() {
    stop_.store(true);
    // The accepting thread (the first) adds relay threads: join it first.
    threads_.front().join();
    // The remaining relay threads end within about 100 ms of stop_, when their poll times out.
    for (size_t i = 1; i < threads_.size(); ++i) threads_[i].join();
    close(fd_);
}

TcpRelay::TcpRelay(int listenPort, int targetPort) : target_(targetPort) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    // SO_REUSEADDR lets a relay rebind a port that a destroyed one left in TIME_WAIT, so a test
    // can make the server vanish and reappear on the same port.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a = loopback(listenPort);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 64) != 0) {
        // The descriptor is closed before throwing, because the destructor does not run for a
        // constructor that throws.
        if (fd_ >= 0) close(fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(listenPort));
    }
    acceptor_ = std::thread([this] {
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            accepted_.fetch_add(1);
            // relays_ is guarded by mutex_, because the destructor joins it from another thread.
            std::lock_guard lock(mutex_);
            relays_.emplace_back([this, c] { relay(c); });
        }
    });
}

void TcpRelay::relay(int client) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(target_);
    if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(server);
        close(client);
        return;
    }
    char buf[65536];
    while (!stop_.load()) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 100) <= 0) continue;
        if (p[0].revents) {
            const ssize_t n = read(client, buf, sizeof buf);
            if (n <= 0 || write(server, buf, static_cast<size_t>(n)) != n) break;
        }
        if (p[1].revents) {
            const ssize_t n = read(server, buf, sizeof buf);
            // Unlike SilencingProxy, answers are always forwarded, and a short write to the client
            // also ends the pair.
            if (n <= 0 || write(client, buf, static_cast<size_t>(n)) != n) break;
        }
    }
    close(server);
    close(client);
}

TcpRelay::~TcpRelay() {
    stop_.store(true);
    // The acceptor is joined first, so no relay is added while relays_ is walked. Closing fd_ then
    // refuses new connections, and relays end on stop_.
    acceptor_.join();
    close(fd_);
    std::lock_guard lock(mutex_);
    for (std::thread& t : relays_) t.join();
}

}  // namespace tobrix::test
