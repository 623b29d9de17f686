#include "terminal/serial_line.h"

#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "terminal/line_speed_codes.h"
#include "terminal/terminal_session.h"

namespace qel::terminal {

SerialLine::~SerialLine() {
    if (taken_) restore_line_modes(true);
}

std::string SerialLine::take(unsigned baud) {
    const auto at = std::find(line_speeds.begin(), line_speeds.end(), baud);
    if (at == line_speeds.end()) {
        return "not a line speed";
    }
    const speed_t code = line_speed_codes[static_cast<std::size_t>(at - line_speeds.begin())];
    termios saved{};
    if (::tcgetattr(fd_, &saved) != 0) {
        return std::strerror(errno);
    }
    // Raw: 8 data bits, every byte as it is both ways (no CR or LF added or
    // taken, no flow control by Ctrl-S, no echo, no signal keys).
    termios wanted = saved;
    ::cfmakeraw(&wanted);
    ::cfsetospeed(&wanted, code);
    ::cfsetispeed(&wanted, code);
    if (!set_line_modes(fd_, saved, wanted)) {
        return std::strerror(errno);
    }
    taken_ = true;
    // A device takes what it can of a change: one that cannot go at this
    // speed says so only by the speed it keeps.
    termios now{};
    if (::tcgetattr(fd_, &now) != 0 || ::cfgetospeed(&now) != code) {
        restore_line_modes(false);
        taken_ = false;
        return "the device does not take " + std::to_string(baud) + " baud";
    }
    return {};
}

}  // namespace qel::terminal
