#include "driver/screen_factory.h"

#include "screens/centred_screen.h"
#include "screens/lines_screen.h"
#include "screens/plain_screen.h"
#include "terminal/signals.h"
#include "terminal/terminal_session.h"
#include "graphics/graphics_screen.h"

namespace qel::driver {

screens::StartedScreen make_screen(const ScreenPlan& plan, const Settings& settings, ScreenParts parts) {
    switch (plan.kind) {
        case ScreenKind::graphics:
            // Its messages go to standard output at once.
            return graphics::GraphicsScreen::start(
                settings, parts.terminal, parts.clock,
                {.breaks = {.catch_breaks = &terminal::catch_breaks,
                            .break_requested = &terminal::break_requested,
                            .wake_descriptor = &terminal::break_wake_descriptor,
                            .drain_wakes = &terminal::drain_break_wakes},
                 .terminal_has_keys = plan.terminal_keys,
                 .write_message =
                     [&output = parts.output](std::string_view message) {
                         output.write(message);
                         output.flush();
                     },
                 .steps_paced_by_run = plan.steps_paced_by_run});
        case ScreenKind::centred:
            return {.screen = std::make_unique<screens::CentredScreen>(
                settings, parts.terminal, parts.terminal.watch(), parts.clock, parts.saved_state,
                screens::CentredScreen::Options{.utf8 = parts.utf8, .drawn = !plan.terminal.leave_terminal},
                parts.sequences)};
        case ScreenKind::lines:
            return {.screen = std::make_unique<screens::LinesScreen>(parts.output, parts.terminal, settings.width,
                                                                     parts.utf8)};
        case ScreenKind::plain:
            break;
    }
    // The line drawn on the terminal has its cursor and wrapping set again
    // as soon as the job is back in the foreground, and is cut at the
    // terminal's new width; elsewhere only keys need the terminal, and the
    // key polls take it.
    return {.screen = std::make_unique<screens::PlainScreen>(
                parts.output, parts.terminal, parts.clock,
                screens::PlainScreen::Options{.paced = plan.paced,
                                              .device = plan.device,
                                              .baud = plan.paced ? terminal::terminal_baud(1) : 0,
                                              .columns = plan.paced ? terminal::terminal_columns(1) : 0,
                                              .utf8 = parts.utf8,
                                              .watch = plan.paced && !plan.device ? &parts.terminal.watch()
                                                                                  : nullptr})};
}

}  // namespace qel::driver
