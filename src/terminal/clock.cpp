#include "terminal/clock.h"

#include <cerrno>
#include <ctime>

namespace qel::terminal {

Clock::TimePoint SteadyClock::now() { return std::chrono::steady_clock::now(); }

void SteadyClock::sleep_until(TimePoint deadline) {
    // steady_clock is CLOCK_MONOTONIC on Linux; sleeping to an absolute
    // deadline keeps a signal that interrupts the sleep from stretching it.
    const auto since_epoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds.count());
    ts.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace qel::terminal
