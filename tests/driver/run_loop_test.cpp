#include "driver/run_loop.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace qel::driver {
namespace {

using testing::FakeConsole;
using testing::RecordingDisplay;
using testing::StringInput;

struct PassCase {
    const char* name;
    int repeat_flags;
    std::int16_t repeat_count;
    int key_after_polls;  // -1: never
    int expected_passes;
};

// Counts passes by the rewinds between them.
TEST(RunLoop, RepeatsAsOftenAsAskedOrUntilAKey) {
    const std::vector<PassCase> cases = {
        {"no repeat", 0, 0, -1, 1},
        {"-r1", 1, 1, -1, 1},
        {"-r3", 1, 3, -1, 3},
        {"-r3, key during the first pass", 1, 3, 0, 1},
        {"-r3, key during the second pass", 1, 3, 1, 2},
        {"-r, key during the fifth pass", 1, 0, 4, 5},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.width = 4;
        settings.repeat_on = static_cast<std::uint16_t>(c.repeat_flags);
        settings.repeat_count = c.repeat_count;
        StringInput input("hello");
        FakeConsole console;
        console.key_after_polls = c.key_after_polls;
        RecordingDisplay display;
        RunLoop loop(settings, input, console, display, console.state);
        loop.run();
        EXPECT_EQ(input.rewinds + 1, c.expected_passes);
        EXPECT_EQ(display.windows.size(), static_cast<std::size_t>(c.expected_passes) * (5 + 4));
    }
}

TEST(RunLoop, TheShutDownDiscardsKeysAndPutsTheCursorBack) {
    Settings settings;
    settings.width = 3;
    settings.repeat_on = 1;
    settings.repeat_count = 3;
    StringInput input("abcdef");
    FakeConsole console;
    console.state.cursor_column = 7;
    console.state.cursor_row = 12;
    console.key_after_polls = 0;
    console.keys_left = 2;
    RecordingDisplay display;
    RunLoop(settings, input, console, display, console.state).run();
    EXPECT_EQ(console.keys_read, 2);
    EXPECT_EQ(display.finishes, 1);
    EXPECT_EQ(console.resets, std::vector<std::uint8_t>{3});
    EXPECT_EQ(console.cursor_moves, (std::vector<std::pair<int, int>>{{7, 12}}));
}

TEST(RunLoop, AShortTextEndsWhereTheLastFrameLeftTheCursor) {
    Settings settings;
    settings.width = 10;
    StringInput input("abc");
    FakeConsole console;
    console.key_after_polls = 0;
    RecordingDisplay display;
    RunLoop(settings, input, console, display, console.state).run();
    EXPECT_EQ(console.keys_read, 0);  // keys are left alone
    EXPECT_TRUE(console.cursor_moves.empty());
    EXPECT_EQ(console.resets.size(), 1U);
    EXPECT_EQ(display.finishes, 1);
}

TEST(RunLoop, AShortTextWithRepeatEndsThroughTheShutDown) {
    Settings settings;
    settings.width = 10;
    settings.repeat_on = 1;
    settings.repeat_count = 1;
    StringInput input("abc");
    FakeConsole console;
    RecordingDisplay display;
    RunLoop(settings, input, console, display, console.state).run();
    EXPECT_EQ(console.cursor_moves.size(), 1U);
    EXPECT_EQ(display.windows.size(), 3U + 10U);  // the run loop's own scroll-out adds nothing
}

TEST(RunLoop, StickModeInAOneCharacterWindowAdvancesOnceALineAndEndsWithTheInput) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"ab", " \n"},
        {"ab\n", " \n"},
        {"a\n\nbc", " \n \n \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings settings;
        settings.width = 1;
        settings.stick_on = 1;
        StringInput input(c.text);
        FakeConsole console;
        RecordingDisplay display;
        RunLoop(settings, input, console, display, console.state).run();
        EXPECT_EQ(display.bytes, c.bytes);
        EXPECT_EQ(display.finishes, 1) << "the run ends through the end of the input";
        EXPECT_TRUE(console.cursor_moves.empty());
    }
}

}  // namespace
}  // namespace qel::driver
