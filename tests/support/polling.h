#pragma once

// Loops that drive a test harness for a while: `step` waits at most the
// milliseconds it is given for something to happen and handles it.

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <optional>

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
