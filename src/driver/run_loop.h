#pragma once

#include "terminal/console.h"
#include "common/settings.h"
#include "marquee/display.h"
#include "marquee/input_stream.h"
#include "marquee/scroll_window.h"

namespace qel::driver {

// Runs the text through the window: one continuous pass, repeated passes, or
// line by line in stick mode; then restores the console. A run that ends
// here ends with status 0: failures end the program before the run starts.
class RunLoop {
public:
    RunLoop(Settings& settings, marquee::InputStream& input, terminal::Console& console, marquee::Display& display,
            const terminal::TextState& saved_state)
        : settings_(settings),
          input_(input),
          console_(console),
          display_(display),
          saved_state_(saved_state),
          window_(settings, input, display) {}

    void run();

private:
    void continuous_run();
    void stick_run();
    // The end of a continuous run: pending keys discarded, the cursor back
    // where it stood at start.
    void shut_down();
    // The input ended and nothing is repeated: the cursor stays where the
    // last frame left it.
    void end_of_input();
    // Reads and drops the rest of a line, up to and including its line end;
    // how many bytes that took (0: the input had ended).
    std::size_t discard_line();

    Settings& settings_;
    marquee::InputStream& input_;
    terminal::Console& console_;
    marquee::Display& display_;
    terminal::TextState saved_state_;
    marquee::ScrollWindow window_;
};

}  // namespace qel::driver
