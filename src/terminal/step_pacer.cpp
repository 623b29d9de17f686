#include "terminal/step_pacer.h"

#include <cstdint>

namespace qel::terminal {

namespace {

// std::llround for a value that is not negative (halves away from zero), in
// the program itself: the maths library it comes from would be one more
// shared library to load at every start, for this call alone. The whole
// part and what is left after it are both exact in a double.
std::int64_t rounded(double value) {
    const auto whole = static_cast<std::int64_t>(value);
    return whole + (value - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

// How late a step may come before the schedule starts again from now.
constexpr auto resync_after = std::chrono::milliseconds(100);

}  // namespace

StepPacer::StepPacer(Clock& clock, double steps_per_second)
    : clock_(clock), nanoseconds_per_step_(1e9 / steps_per_second) {}

Clock::TimePoint StepPacer::next_deadline() {
    const Clock::TimePoint now = clock_.now();
    // Each deadline is counted from the anchor, never from the one before,
    // so rounding to whole nanoseconds never adds up.
    const auto offset = [this](std::uint64_t step) {
        return std::chrono::nanoseconds(rounded(static_cast<double>(step) * nanoseconds_per_step_));
    };
    Clock::TimePoint deadline = anchor_ + offset(steps_);
    if (steps_ == 0 || now - deadline > resync_after) {
        anchor_ = now;
        steps_ = 0;
        deadline = now;
    }
    ++steps_;
    return deadline;
}

}  // namespace qel::terminal
