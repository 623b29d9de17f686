#include "terminal/step_pacer.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace qel::terminal {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(StepPacer, EachStepIsDueARateStepAfterTheOneBeforeCountedFromTheStart) {
    struct Case {
        double steps_per_second;
        std::uint64_t step;   // the step looked at, counted from 0
        nanoseconds due;      // after the first
    };
    const Case cases[] = {
        {8, 1, milliseconds(125)},
        {8, 80, milliseconds(10'000)},
        {0.5, 3, milliseconds(6'000)},
        {1000, 1'000'000, milliseconds(1'000'000)},
        // 1/3 s is no whole number of nanoseconds: counted from the start,
        // the 3,000th step is still due at exactly 1,000 s.
        {3, 3'000, milliseconds(1'000'000)},
        // 2.5 ns a step: a half is rounded up, never to the even neighbour
        // or down.
        {4e8, 1, nanoseconds(3)},
        {4e8, 2, nanoseconds(5)},
        {4e8, 3, nanoseconds(8)},
        {4e8, 5, nanoseconds(13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps_per_second);
        testing::FakeClock clock;
        clock.advance(milliseconds(5));  // a start that is not the clock's zero
        StepPacer pacer(clock, c.steps_per_second);
        const Clock::TimePoint first = pacer.next_deadline();
        EXPECT_EQ(first, clock.now());  // the first step is due at once
        Clock::TimePoint due{};
        for (std::uint64_t k = 1; k <= c.step; ++k) {
            due = pacer.next_deadline();
            clock.sleep_until(due);
        }
        EXPECT_EQ(due - first, c.due);
    }
}

TEST(StepPacer, AStepThatCostsLessThanTheRateLeavesTheScheduleAsItWas) {
    testing::FakeClock clock;
    StepPacer pacer(clock, 10);
    const Clock::TimePoint first = pacer.next_deadline();
    clock.advance(milliseconds(90));  // each step's own work takes 90 of its 100 ms
    const Clock::TimePoint second = pacer.next_deadline();
    EXPECT_EQ(second - first, milliseconds(100));
    clock.sleep_until(second);
    clock.advance(milliseconds(150));  // late, but within the 100 ms a step may lag
    EXPECT_EQ(pacer.next_deadline() - first, milliseconds(200));
}

TEST(StepPacer, AfterAStallTheStepsGoOnFromNowInsteadOfCatchingUp) {
    testing::FakeClock clock;
    StepPacer pacer(clock, 10);
    pacer.next_deadline();
    clock.advance(milliseconds(5'000));  // stopped for five seconds
    const Clock::TimePoint restart = pacer.next_deadline();
    EXPECT_EQ(restart, clock.now());
    EXPECT_EQ(pacer.next_deadline() - restart, milliseconds(100));
}

}  // namespace
}  // namespace qel::terminal
