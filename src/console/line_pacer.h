#pragma once

#include <cstdint>

#include "console/clock.h"

namespace qel::console {

// Paces output at a terminal's line speed. A serial line carries 10 bits per
// character (start bit, 8 data bits, stop bit), so at 38400 baud a character
// takes about 0.26 ms. Deadlines are counted from one anchor, so a long run
// does not drift; after a long stall (a stopped process, a slow terminal) the
// anchor moves to now instead of sending a burst to catch up.
class LinePacer {
public:
    LinePacer(Clock& clock, unsigned baud);

    // Sleeps until everything sent so far, and `characters` more, would have
    // left the line; those characters are then counted as sent.
    void wait_for(std::uint64_t characters);
    // Counts characters as handed to the line now, without waiting.
    void charge(std::uint64_t characters) { sent_ += characters; }

    unsigned baud() const { return baud_; }

private:
    Clock::TimePoint deadline_after(std::uint64_t characters) const;

    Clock& clock_;
    unsigned baud_ = 38400;
    Clock::TimePoint anchor_{};
    std::uint64_t sent_ = 0;
};

// The line speed to pace at: 38400 when the terminal reports none.
unsigned effective_baud(unsigned reported_baud);

}  // namespace qel::console
