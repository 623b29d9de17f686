#pragma once

#include <cstdint>

namespace qel::marquee {

// The time characters take on a line that has a speed of its own (a
// terminal, a serial display): what the terminal line is paced by.
class Pacer {
public:
    virtual ~Pacer() = default;
    // Sleeps until everything sent so far, and `characters` more, would have
    // left the line; those characters are then counted as sent.
    virtual void wait_for(std::uint64_t characters) = 0;
    // Counts characters as handed to the line now, without waiting.
    virtual void charge(std::uint64_t characters) = 0;
};

}  // namespace qel::marquee
