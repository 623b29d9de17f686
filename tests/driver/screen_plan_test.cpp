/*
 * Checks the plan made from the settings and a description of the terminal and output around the
 * program. The first test runs a table of surroundings through plan_screen and compares the chosen
 * screen, its pacing and what it needs of the terminal. The second reads the wording of the notice
 * given when a centred window was asked for and the plain screen is used instead.
 */
#include "driver/screen_plan.h"

#include <gtest/gtest.h>

namespace qel::driver {
namespace {

TEST(ScreenPlan, ChoosesTheScreenAndWhatItNeedsOfTheTerminal) {
    // Rows are filled by position, and the long run of bools would compile in a wrong order too,
    // so a new field needs its value at the same place in every row. After the kind come pacing,
    // the four terminal requests, the terminal keys and the notice.
    struct Case {
        const char* name;
        bool graphics, centred;
        Surroundings around;
        ScreenKind kind;
        bool paced, hide_cursor, save_cursor, autowrap_off, ask_terminal, terminal_keys;
        bool notice;
    };
    // Fields that are not named keep their defaults, so each description lists just what differs
    // from having no terminal at all.
    const Surroundings at_a_terminal{.output_is_terminal = true, .output_is_our_terminal = true, .has_terminal = true};
    // The program has a terminal here, but its output goes elsewhere. That is why the centred
    // window can still be drawn while plain frames leave the terminal alone.
    const Surroundings into_a_file{.has_terminal = true};
    const Surroundings no_terminal{};
    const Surroundings typed_here{
        .output_is_terminal = true, .output_is_our_terminal = true, .has_terminal = true, .text_typed_here = true};
    const Surroundings dumb{
        .output_is_terminal = true, .output_is_our_terminal = true, .has_terminal = true, .terminal_is_dumb = true};
    // The output is a terminal but not the program's own: frames are still paced, yet no cursor or
    // autowrap change is expected.
    const Surroundings another_terminal{.output_is_terminal = true, .has_terminal = true};
    const Case cases[] = {
        {"the terminal line keeps the cursor's place and is cut at the edge", false, false, at_a_terminal,
         ScreenKind::plain, true, true, true, true, false, false, false},
        {"frames into a file: unpaced, the terminal untouched", false, false, into_a_file, ScreenKind::plain, false,
         false, false, false, false, false, false},
        {"frames on another terminal: paced, the controlling terminal untouched", false, false, another_terminal,
         ScreenKind::plain, true, false, false, false, false, false, false},
        {"typed text on the terminal line: nothing is asked anyway", false, false, typed_here, ScreenKind::plain, true,
         true, true, true, false, false, false},
        {"a teletype gets no sequence at all", false, false, dumb, ScreenKind::plain, true, false, false, false,
         false, false, false},
        {"the centred window is drawn on the terminal, wherever the frames go", false, true, into_a_file,
         ScreenKind::centred, false, true, true, false, true, false, false},
        {"the centred window asks nothing when the text is typed at the terminal", false, true, typed_here,
         ScreenKind::centred, false, true, true, false, false, false, false},
        {"the centred window without a terminal gives way to the terminal line", false, true, no_terminal,
         ScreenKind::plain, false, false, false, false, false, false, true},
        {"the centred window on a teletype gives way to the terminal line", false, true, dumb, ScreenKind::plain,
         true, false, false, false, false, false, true},
        {"graphics wins over centring and keeps the terminal's cursor", true, true, at_a_terminal,
         ScreenKind::graphics, false, false, false, false, false, true, false},
        {"graphics on a teletype still takes its keys", true, true, dumb, ScreenKind::graphics, false, false, false,
         false, false, true, false},
        {"graphics without a terminal takes keys from the window only", true, false, no_terminal,
         ScreenKind::graphics, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.graphics_on = c.graphics ? 1 : 0;
        // Using 2 makes sure that the plan takes any nonzero count as set and does not compare
        // with 1.
        settings.centre_on = c.centred ? 2 : 0;  // a flag is a count
        const ScreenPlan plan = plan_screen(settings, c.around);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.paced, c.paced);
        // This has no column in the table because the plan has to pass it on unchanged, whichever
        // screen is chosen.
        EXPECT_EQ(plan.terminal.text_typed_here, c.around.text_typed_here);
        EXPECT_EQ(plan.terminal.hide_cursor, c.hide_cursor);
        EXPECT_EQ(plan.terminal.save_cursor, c.save_cursor);
        EXPECT_EQ(plan.terminal.autowrap_off, c.autowrap_off);
        EXPECT_EQ(plan.terminal.ask_terminal, c.ask_terminal);
        EXPECT_EQ(plan.terminal_keys, c.terminal_keys);
        // Just the presence of a notice is compared here; its wording has a test of its own.
        EXPECT_EQ(!plan.notice.empty(), c.notice);
    }
}

TEST(ScreenPlan, TheNoticeSaysWhyTheWindowIsNotCentred) {
    Settings settings;
    settings.centre_on = 1;
    const std::string none = plan_screen(settings, {}).notice;
    const std::string dumb =
        plan_screen(settings, {.has_terminal = true, .terminal_is_dumb = true, .term = "dumb"}).notice;
    // The same teletype without a terminal name must be reported as unset instead of showing empty
    // brackets.
    const std::string unset = plan_screen(settings, {.has_terminal = true, .terminal_is_dumb = true}).notice;
    EXPECT_NE(none.find("no terminal"), std::string::npos);
    EXPECT_NE(dumb.find("(TERM=dumb)"), std::string::npos);
    EXPECT_NE(unset.find("(TERM not set)"), std::string::npos);
    // The list holds its own copies of the strings until the loop ends, so the views stay valid.
    for (const std::string_view notice : {none, dumb, unset}) {
        EXPECT_TRUE(notice.starts_with("qel: "));
        // The first line break must be the last character, which rules out both a second line and
        // a missing line end.
        EXPECT_EQ(notice.find('\n'), notice.size() - 1);  // one line
    }
}

}  // namespace
}  // namespace qel::driver
