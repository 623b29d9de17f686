#pragma once

#include <cstdint>

#include "terminal/clock.h"

namespace qel::terminal {

// Paces the steps of a run at a rate in steps a second, by the clock: step k
// is due at the anchor plus k / rate, so a long run does not drift, whatever
// each step costs. The first step is due at once. A step asked for more than
// 100 ms past its deadline (a stopped process, a line too slow for the rate)
// restarts the schedule from now instead of hurrying
// the steps that follow: where the output cannot carry the rate, the steps
// go as fast as it can.
class StepPacer {
public:
    StepPacer(Clock& clock, double steps_per_second);

    // When the next step is due; the step is then counted as taken.
    Clock::TimePoint next_deadline();

private:
    Clock& clock_;
    double nanoseconds_per_step_ = 0;
    Clock::TimePoint anchor_{};
    std::uint64_t steps_ = 0;  // steps taken since the anchor
};

}  // namespace qel::terminal
