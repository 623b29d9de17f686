#pragma once

#include <array>

namespace qel {

// Every line speed a terminal device can be set to, in baud, slowest first:
// the standard rates of the system's terminal interface (0, which hangs the
// line up, is not a speed).
inline constexpr std::array<unsigned, 30> line_speeds = {
    50,     75,     110,     134,     150,     200,     300,     600,     1200,    1800,
    2400,   4800,   9600,    19200,   38400,   57600,   115200,  230400,  460800,  500000,
    576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000,
};

}  // namespace qel
