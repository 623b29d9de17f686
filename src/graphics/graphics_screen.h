#pragma once

#include <memory>

#include "common/settings.h"
#include "terminal/clock.h"
#include "terminal/console.h"
#include "screens/screen.h"
#include "graphics/stage.h"
#include "graphics/window_console.h"
#include "marquee/display.h"

namespace qel::graphics {

// Everything a graphics run needs, alive for the whole run: the window, the
// framebuffer and its canvas, the console that puts the window's keys and
// breaks in front of the terminal's, and the display of the marquee. While
// the program waits for its input the window is serviced every few tens of
// milliseconds: its events, a close, a break. Destroying it takes the
// window down without any wait.
class GraphicsScreen : public screens::Screen {
public:
    struct Options {
        BreakHooks breaks;
        bool terminal_has_keys = true;  // false: there is no terminal to type on
        MessageWriter write_message;    // standard output
        bool steps_paced_by_run = false;  // the run paces the steps at a rate (--speed)
    };

    // Starts the graphics screen for the settings; the screen, or the
    // status of why it cannot start (its message written).
    static screens::StartedScreen start(const Settings& settings, terminal::Console& terminal, terminal::Clock& clock,
                                        Options options);
};

}  // namespace qel::graphics
