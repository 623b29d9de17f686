#pragma once

// Loops that drive a test harness for a while: `step` waits at most the
// milliseconds it is given for something to happen and handles it.

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qel::testing {

inline void keep_stepping_for(const std::function<bool(int)>& step, std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        step(5);
    }
}

// True when `done` held before the timeout.
inline bool keep_stepping_until(const std::function<bool(int)>& step, const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        step(5);
    }
    return true;
}

// True once `done` holds, asked every 20 ms until the timeout.
inline bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        ::usleep(20000);
    }
    return true;
}

// Waits up to `timeout_ms` for bytes on `fd`, appends what one read gives to
// `output` and returns them; empty when nothing came.
inline std::string_view read_some(int fd, std::string& output, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0 || (p.revents & POLLIN) == 0) {
        return {};
    }
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
        return {};
    }
    output.append(buffer, static_cast<std::size_t>(n));
    return std::string_view(output).substr(output.size() - static_cast<std::size_t>(n));
}

// Steps until the child `pid` has ended (it is checked before the first
// step, so a zero timeout still tells whether it has), then takes in what it
// wrote last. Its wait status, or nothing when it still runs.
inline std::optional<int> step_until_exit(const std::function<bool(int)>& step, pid_t pid,
                                          std::chrono::milliseconds timeout) {
    int status = 0;
    if (!keep_stepping_until(step, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout)) {
        return std::nullopt;
    }
    while (step(20)) {
    }
    return status;
}

}  // namespace qel::testing
