#pragma once

#include <string>
#include <string_view>

#include "common/settings.h"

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
};

enum class ScreenKind { plain, centred, graphics };

// Which screen shows the marquee, and what it needs of the controlling terminal.
struct ScreenPlan {
    ScreenKind kind = ScreenKind::plain;
    // The terminal line is paced at the terminal's speed when standard output is one.
    bool paced = false;
    // ... and that terminal is not the controlling one (a pole display on a
    // serial port): it gets the frame stream as a file does.
    bool device = false;
    // The text comes from the terminal's keyboard: it stays cooked and echoed.
    bool text_typed_here = false;
    // The marquee is drawn on the controlling terminal: its cursor is hidden meanwhile.
    bool hide_cursor = false;
    // The terminal keeps the cursor's place at start, for the return at the end.
    bool save_cursor = false;
    // The terminal line is cut at the terminal's edge instead of wrapping.
    bool autowrap_off = false;
    // The centred window asks the terminal for its background and the cursor's place.
    bool ask_terminal = false;
    // A graphics run can also take keys from the terminal.
    bool terminal_keys = false;
    // Why the screen asked for could not be had, as one line for standard
    // error; empty when it could.
    std::string notice;
};

// -g wins over -c; the centred window is drawn on the controlling terminal,
// wherever standard output goes. Without a terminal that can place a cursor
// the centred window gives way to the terminal line on standard output.
ScreenPlan plan_screen(const Settings& settings, const Surroundings& around);

}  // namespace qel::driver
