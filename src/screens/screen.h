#pragma once

#include <chrono>
#include <optional>

#include "terminal/console.h"
#include "marquee/display.h"

namespace qel::screens {

// One way of showing the marquee, whole: the display that takes its frames,
// the console of its keys, waits and cursor, and the device behind both (the
// terminal line, the centred window on the terminal, the graphics window).
// The run loop draws through it; while the program waits for its input, the
// wait keeps what is drawn shown and the device serviced.
class Screen {
public:
    virtual ~Screen() = default;

    virtual marquee::Display& display() = 0;
    virtual terminal::Console& console() = 0;

    // Sends everything drawn so far to the device: the program is about to
    // wait for something else.
    virtual void show_now() = 0;
    // Handles what the device needs while the program waits (window events,
    // a break). May end the run by throwing ProgramExit.
    virtual void service() {}
    // How often service() must run during a wait; none: the device needs no
    // service of its own, and only the input or a break ends a wait.
    virtual std::optional<std::chrono::milliseconds> service_interval() const { return std::nullopt; }
};

}  // namespace qel::screens
