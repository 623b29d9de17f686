#pragma once

#include <string>
#include <string_view>

#include "common/long_options.h"
#include "common/settings.h"
#include "terminal/tty_console.h"

namespace qel::driver {

// What is around the program when it starts.
struct Surroundings {
    bool output_is_terminal = false;      // standard output is a terminal
    bool output_is_our_terminal = false;  // ... and it is the controlling terminal
    bool has_terminal = false;            // a controlling terminal could be opened
    bool text_typed_here = false;         // the text is typed at that terminal
    // It cannot place a cursor: TERM=dumb, TERM not set, or a terminal
    // whose entry in the terminal database has no cursor addressing.
    bool terminal_is_dumb = false;
    std::string_view term = {};  // TERM; empty when it is not set
    // Standard output is a pipe (or a socket): the program that reads it
    // may read the same keyboard (less, say).
    bool output_is_pipe = false;
    // Started as a shell without job control starts `&` commands: SIGINT and
    // SIGQUIT ignored, standard input not the terminal. The job is in the
    // terminal's foreground all the same, the shell's own.
    bool started_in_background = false;
};

enum class ScreenKind { plain, centred, graphics, lines };

// Which screen shows the marquee, and what it needs of the controlling terminal.
struct ScreenPlan {
    ScreenKind kind = ScreenKind::plain;
    // The terminal line is paced at the terminal's speed when standard output is one.
    bool paced = false;
    // ... and that terminal is not the controlling one (a pole display on a
    // serial port): it gets the frame stream as a file does.
    bool device = false;
    // What the screen needs of the controlling terminal: whether the text is
    // typed there, the cursor hidden and its place saved, the wrapping off,
    // the terminal asked about itself. The terminal's own sequences and
    // background hint are added where they are known.
    terminal::TtyConsole::Options terminal;
    // A graphics run can also take keys from the terminal.
    bool terminal_keys = false;
    // The run paces the steps at a rate of its own (--speed, --lines): a
    // screen that paces its steps itself (the graphics screen) leaves it.
    bool steps_paced_by_run = false;
    // Why the screen asked for could not be had, as one line for standard
    // error; empty when it could.
    std::string notice;
};

// -g wins over -c; the centred window is drawn on the controlling terminal,
// wherever standard output goes. Without a terminal that can place a cursor
// the centred window gives way to the terminal line on standard output.
// With --lines the marquee is a status bar's lines on standard output, and
// the terminal is left alone: no mode, no question, no key.
ScreenPlan plan_screen(const Settings& settings, const Surroundings& around, const LongOptions& options = {});

}  // namespace qel::driver
