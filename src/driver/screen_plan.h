#pragma once

#include "common/settings.h"

namespace qel::driver {

// What is around the program when it starts.
struct Surroundings {
    bool output_is_terminal = false;  // standard output is a terminal
    bool has_terminal = false;        // a controlling terminal could be opened
    bool text_typed_here = false;     // the text is typed at that terminal
};

enum class ScreenKind { plain, centred, graphics };

// Which screen shows the marquee, and what it needs of the controlling terminal.
struct ScreenPlan {
    ScreenKind kind = ScreenKind::plain;
    // The terminal line is paced at the terminal's speed when standard output is one.
    bool paced = false;
    // The text comes from the terminal's keyboard: it stays cooked and echoed.
    bool text_typed_here = false;
    // The marquee is drawn on the controlling terminal: its cursor is hidden meanwhile.
    bool hide_cursor = false;
    // The centred window takes the background it stands on from the terminal.
    bool ask_background = false;
    // A graphics run can also take keys from the terminal.
    bool terminal_keys = false;
};

// -g wins over -c; the centred window is drawn on the controlling terminal,
// wherever standard output goes.
ScreenPlan plan_screen(const Settings& settings, const Surroundings& around);

}  // namespace qel::driver
