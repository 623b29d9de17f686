#pragma once

#include <memory>

#include "console/clock.h"
#include "console/console.h"
#include "driver/settings.h"
#include "graphics/stage.h"
#include "graphics/window_console.h"
#include "marquee/display.h"

namespace qel::graphics {

// Everything a graphics run needs, alive for the whole run: the window, the
// framebuffer and its graphics layer, the console that puts the window's
// keys and breaks in front of the terminal's, and the display of the
// marquee. Destroying it takes the window down without any wait.
class GraphicsScreen {
public:
    struct Options {
        BreakHooks breaks;
        bool terminal_has_keys = true;  // false: there is no terminal to type on
        MessageWriter write_message;    // standard output
    };

    // Starts the graphics screen with the settings (which it fits to the
    // screen). Throws ProgramExit with status 6, 7 or -5 when it cannot.
    static std::unique_ptr<GraphicsScreen> start(Settings& settings, console::Console& terminal, console::Clock& clock,
                                                 Options options);

    virtual ~GraphicsScreen() = default;
    // The console the run loop uses in a graphics run.
    virtual console::Console& console() = 0;
    virtual marquee::Display& display() = 0;
    // Shows what has been drawn; for the moments the program is about to
    // block (waiting for more input).
    virtual void show_now() = 0;
};

}  // namespace qel::graphics
