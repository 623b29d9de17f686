#pragma once

#include <memory>

#include "common/settings.h"
#include "terminal/clock.h"
#include "screens/screen.h"
#include "terminal/text_state.h"
#include "terminal/tty_console.h"
#include "driver/screen_plan.h"
#include "driver/standard_output.h"

namespace qel::driver {

// The platform objects every screen is built from.
struct ScreenParts {
    terminal::Clock& clock;
    terminal::TtyConsole& terminal;  // the controlling terminal's console (it may have no terminal)
    StandardOutput& output;
    const terminal::TextState& saved_state;
    bool utf8 = true;
    const terminal::TerminalSequences* sequences = nullptr;  // the terminal's own; null: xterm's
};

// Builds and starts the screen of `plan`, fitted to `settings`, or says why
// it could not start (the graphics screen).
screens::StartedScreen make_screen(const ScreenPlan& plan, const Settings& settings, ScreenParts parts);

}  // namespace qel::driver
