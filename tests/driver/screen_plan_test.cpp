#include "driver/screen_plan.h"

#include <gtest/gtest.h>

namespace qel::driver {
namespace {

TEST(ScreenPlan, ChoosesTheScreenAndWhatItNeedsOfTheTerminal) {
    struct Case {
        const char* name;
        bool graphics, centred;
        Surroundings around;
        ScreenKind kind;
        bool paced, hide_cursor, ask_background, terminal_keys;
    };
    const Surroundings at_a_terminal{.output_is_terminal = true, .has_terminal = true, .text_typed_here = false};
    const Surroundings into_a_file{.output_is_terminal = false, .has_terminal = true, .text_typed_here = false};
    const Surroundings no_terminal{.output_is_terminal = false, .has_terminal = false, .text_typed_here = false};
    const Case cases[] = {
        {"the terminal line", false, false, at_a_terminal, ScreenKind::plain, true, true, false, false},
        {"frames into a file: unpaced, the terminal's cursor untouched", false, false, into_a_file,
         ScreenKind::plain, false, false, false, false},
        {"the centred window is drawn on the terminal, wherever the frames go", false, true, into_a_file,
         ScreenKind::centred, false, true, true, false},
        {"the centred window without a terminal asks nothing", false, true, no_terminal, ScreenKind::centred, false,
         false, false, false},
        {"graphics wins over centring and keeps the terminal's cursor", true, true, at_a_terminal,
         ScreenKind::graphics, false, false, false, true},
        {"graphics without a terminal takes keys from the window only", true, false, no_terminal,
         ScreenKind::graphics, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.graphics_on = c.graphics ? 1 : 0;
        settings.centre_on = c.centred ? 2 : 0;  // a flag is a count
        const ScreenPlan plan = plan_screen(settings, c.around);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.paced, c.paced);
        EXPECT_EQ(plan.hide_cursor, c.hide_cursor);
        EXPECT_EQ(plan.ask_background, c.ask_background);
        EXPECT_EQ(plan.terminal_keys, c.terminal_keys);
    }
}

}  // namespace
}  // namespace qel::driver
