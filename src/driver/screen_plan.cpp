#include "driver/screen_plan.h"

namespace qel::driver {

ScreenPlan plan_screen(const Settings& settings, const Surroundings& around) {
    ScreenPlan plan;
    plan.text_typed_here = around.text_typed_here;
    if (settings.graphics_on != 0) {
        plan.kind = ScreenKind::graphics;
        plan.terminal_keys = around.has_terminal;
    } else if (settings.centre_on != 0) {
        plan.kind = ScreenKind::centred;
        plan.hide_cursor = around.has_terminal;
        plan.ask_background = around.has_terminal;
    } else {
        plan.paced = around.output_is_terminal;
        plan.hide_cursor = around.output_is_terminal && around.has_terminal;
    }
    return plan;
}

}  // namespace qel::driver
