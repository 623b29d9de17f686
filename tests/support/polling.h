#pragma once

// Loops that drive a test harness for a while: `step` waits at most the
// milliseconds it is given for something to happen and handles it.

#include <chrono>
#include <functional>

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

}  // namespace qel::testing
