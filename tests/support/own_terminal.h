#pragma once

// A pseudo-terminal that is the controlling terminal (and foreground) of a
// child process, for tests of what reaches a terminal and in which modes it
// is left.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

namespace qel::testing {

// What the terminal has been sent since the last look: what comes within
// a short while (the pseudo-terminal passes bytes on a moment later).
inline std::string sent(int master) {
    std::string bytes;
    char buffer[256];
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 30) > 0) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Runs `steps` in a child whose controlling terminal (and foreground) is a
// new pseudo-terminal; the child says what went wrong, one line each.
inline std::string in_a_terminal_of_its_own(const std::function<void(int slave, int master, std::string& wrong)>& steps) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
    int report[2];
    if (::pipe(report) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::string wrong;
        if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) {
            wrong = "the pseudo-terminal could not be made the controlling terminal\n";
        } else {
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
            steps(slave, master, wrong);
        }
        [[maybe_unused]] const ssize_t n = ::write(report[1], wrong.data(), wrong.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string wrong;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) wrong.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    ::close(slave);
    if (!WIFEXITED(status)) wrong += "the child did not end normally\n";
    return wrong;
}

// Another process group, as a shell's, owns the terminal's foreground while
// this lives: the process that made it is a background job of the terminal.
class ForegroundElsewhere {
public:
    explicit ForegroundElsewhere(int slave) : other_(::fork()) {
        if (other_ == 0) {
            ::setpgid(0, 0);
            ::pause();
            ::_exit(0);
        }
        ::setpgid(other_, other_);
        // Handing the foreground on from the background would stop the caller.
        const auto before = std::signal(SIGTTOU, SIG_IGN);
        given_ = other_ > 0 && ::tcsetpgrp(slave, other_) == 0;
        std::signal(SIGTTOU, before);
    }
    ~ForegroundElsewhere() {
        if (other_ <= 0) return;
        ::kill(other_, SIGKILL);
        ::waitpid(other_, nullptr, 0);
    }
    ForegroundElsewhere(const ForegroundElsewhere&) = delete;
    ForegroundElsewhere& operator=(const ForegroundElsewhere&) = delete;

    bool given() const { return given_; }

private:
    pid_t other_ = -1;
    bool given_ = false;
};

inline void expect(std::string& wrong, bool holds, const std::string& what) {
    if (!holds) wrong += what + "\n";
}

}  // namespace qel::testing
