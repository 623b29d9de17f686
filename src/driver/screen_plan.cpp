/*
 * Turns the settings and the state found at start into a plan, without touching a terminal itself.
 * The kinds are tried in a fixed order, lines, graphics, then centred, and the first that applies
 * returns at once. Whatever falls past them becomes the plain screen, the plan's default kind,
 * including a centred window that cannot be had, which leaves a notice behind.
 */
#include "driver/screen_plan.h"

namespace qel::driver {

namespace {

constexpr std::string_view no_terminal_notice =
    "qel: no terminal to centre the window on; the marquee runs on standard output\n";
std::string dumb_terminal_notice(std::string_view term) {
    const std::string which = term.empty() ? std::string("TERM not set") : "TERM=" + std::string(term);
    return "qel: this terminal (" + which + ") cannot place a window; the marquee runs on standard output\n";
}

}  // namespace

ScreenPlan plan_screen(const Settings& settings, const Surroundings& around, const LongOptions& options) {
    ScreenPlan plan;
    plan.terminal.text_typed_here = around.text_typed_here;
    plan.steps_paced_by_run = options.step_rate() > 0;
    if (options.lines) {
        plan.kind = ScreenKind::lines;
        plan.terminal.leave_keys = true;
        plan.terminal.leave_terminal = true;
        return plan;
    }
    // Set before the kinds part, so that graphics, centred and plain all carry them.
    plan.terminal.leave_keys = around.output_is_pipe;
    plan.terminal.leave_terminal = around.started_in_background;
    const bool cursor_terminal = around.has_terminal && !around.terminal_is_dumb;
    if (settings.graphics_on != 0) {
        plan.kind = ScreenKind::graphics;
        plan.terminal_keys = around.has_terminal;
        return plan;
    }
    if (settings.centre_on != 0) {
        if (cursor_terminal) {
            plan.kind = ScreenKind::centred;
            plan.terminal.hide_cursor = true;
            plan.terminal.save_cursor = true;
            plan.terminal.draws_in_colour = true;
            // An answer would be read along with text typed at the terminal.
            plan.terminal.ask_terminal = !around.text_typed_here;
            return plan;
        }
        // No return here: the plan goes on as a plain one. With a terminal present, only a dumb
        // one gets this far.
        plan.notice = around.has_terminal ? dumb_terminal_notice(around.term) : std::string(no_terminal_notice);
    }
    plan.paced = around.output_is_terminal;
    plan.device = around.output_is_terminal && !around.output_is_our_terminal;
    // A teletype gets the frames' carriage returns and nothing else.
    const bool line_on_terminal = around.output_is_our_terminal && cursor_terminal;
    plan.terminal.hide_cursor = line_on_terminal;
    plan.terminal.save_cursor = line_on_terminal;
    plan.terminal.autowrap_off = line_on_terminal;
    plan.terminal.clear_line_at_signal_end = line_on_terminal;
    return plan;
}

}  // namespace qel::driver
