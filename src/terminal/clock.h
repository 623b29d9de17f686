#pragma once

#include <chrono>

namespace qel::terminal {

// Monotonic time and sleeping, behind an interface so tests can use a fake.
// Sleeps are until an absolute deadline: the line pacer counts its deadlines
// from one anchor, so a long run does not drift, and so does the graphics
// screen count each step's deadline from the one before.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleep_until(TimePoint deadline) = 0;
};

// The real clock: CLOCK_MONOTONIC, sleeping with clock_nanosleep(TIMER_ABSTIME).
class SteadyClock final : public Clock {
public:
    TimePoint now() override;
    void sleep_until(TimePoint deadline) override;
};

}  // namespace qel::terminal
