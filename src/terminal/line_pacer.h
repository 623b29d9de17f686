#pragma once

#include <cstdint>

#include "terminal/clock.h"
#include "marquee/pacer.h"

namespace qel::terminal {

// Paces output at a terminal's line speed. A serial line carries 10 bits per
// character (start bit, 8 data bits, stop bit), so at 38400 baud a character
// takes about 0.26 ms. Deadlines are counted from one anchor, so a long run
// does not drift; after a long stall (a stopped process, a slow terminal) the
// anchor moves to now instead of sending a burst to catch up.
class LinePacer final : public marquee::Pacer {
public:
    LinePacer(Clock& clock, unsigned baud);

    void wait_for(std::uint64_t characters) override;
    void charge(std::uint64_t characters) override { sent_ += characters; }
    // How many times it has slept so far.
    std::uint64_t sleeps() const { return sleeps_; }

private:
    Clock::TimePoint deadline_after(std::uint64_t characters) const;

    Clock& clock_;
    unsigned baud_ = 38400;
    Clock::TimePoint anchor_{};
    std::uint64_t sent_ = 0;
    std::uint64_t sleeps_ = 0;
};

// The line speed to pace at: 38400 when the terminal reports none.
unsigned effective_baud(unsigned reported_baud);

}  // namespace qel::terminal
