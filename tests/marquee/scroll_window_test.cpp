/*
 * Checks the scrolling window against frame streams written out by hand, counts from a formula and
 * streams built by a reference function. Whole runs go through a RunLoop, which is given the
 * settings, an input, a fake screen around the display and the console's state, and are judged by
 * what the display or output has collected. Other tests call ScrollWindow directly, fill_window
 * first and then scroll_through, to stop partway and see what has been read and shown. Inputs and
 * displays are built anew for each run, since a run uses up its input and adds to its output.
 */
#include "marquee/scroll_window.h"

#include <gtest/gtest.h>

#include "driver/run_loop.h"
#include "marquee/plain_display.h"
#include "support/fakes.h"
#include "support/frame_model.h"

namespace qel::marquee {
namespace {

using testing::FakeConsole;
using testing::RecordingDisplay;
using testing::StringInput;
using testing::StringOutput;

// A window frame as a text stream receives it, followed by `pause` pacing frames.
std::string frame(std::string_view text, int pause = 0) { return std::string(text) + " \r" + std::string(pause, '\r'); }

// The name also becomes the test's name in the instantiation below, so it must be unique and hold
// only letters, digits and underscores.
struct RunCase {
    const char* name;
    std::int16_t width;
    std::int16_t delay;
    bool stick;
    std::string input;
    std::string expected;
};

// GoogleTest finds this function through the namespace of RunCase, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class WholeRun : public ::testing::TestWithParam<RunCase> {};

// Runs the text once through the window as the program does and compares the
// stream of frames byte for byte.
TEST_P(WholeRun, SendsExactlyTheseFrames) {
    const RunCase& c = GetParam();
    Settings settings;
    settings.width = c.width;
    settings.delay_value = c.delay;
    settings.stick_on = c.stick ? 1 : 0;
    StringInput input(c.input);
    FakeConsole console;
    RecordingDisplay display;
    testing::FakeScreen screen_of_display(console, display);
    driver::RunLoop loop(settings, input, screen_of_display, console.state);
    loop.run();
    EXPECT_EQ(display.bytes, c.expected);
    // The run must close the display once and no more, also for empty input and for stick runs
    // that end on a line advance.
    EXPECT_EQ(display.finishes, 1);
}

// A line advance in the recorded stream: a blank and a line feed, where a window frame ends in a
// blank and a return.
const std::string lf = " \n";

// In a continuous run of width 5, "abcdefg" gives 7 + 5 = 12 frames: four while the text scrolls
// in, three full windows, then five that shrink from the right as it scrolls out. The scroll-out
// adds 0, 1, 2, 3 and 4 pacing returns, so that shorter frames are held longer. A stick line shows
// at most width - 1 bytes: at width 6 "abcdefgh" comes to rest as " abcde", and "fgh" is dropped
// with the line end.
INSTANTIATE_TEST_SUITE_P(
    Frames, WholeRun,
    ::testing::Values(
        RunCase{"continuous", 5, 0, false, "abcdefg",
                frame("    a") + frame("   ab") + frame("  abc") + frame(" abcd") + frame("abcde") + frame("bcdef") +
                    frame("cdefg") + frame("defg") + frame("efg", 1) + frame("fg", 2) + frame("g", 3) + frame("", 4)},
        RunCase{"short_input_scrolls_out_from_the_scroll_in", 5, 0, false, "abc",
                frame("    a") + frame("   ab") + frame("  abc") + frame(" abc ") + frame("abc ", 1) + frame("bc ", 2) +
                    frame("c ", 3) + frame(" ", 4)},
        RunCase{"two_bytes", 5, 0, false, "ab",
                frame("    a") + frame("   ab") + frame("  ab ") + frame(" ab ", 1) + frame("ab ", 2) + frame("b ", 3) +
                    frame(" ", 4)},
        RunCase{"delay_comes_before_every_frame", 3, 2, false, "ab",
                "\r\r" + frame("  a") + "\r\r" + frame(" ab") + "\r\r" + frame("ab") + "\r\r" + frame("b", 1) + "\r\r" +
                    frame("", 2)},
        RunCase{"negative_delay_adds_nothing", 2, -4, false, "abc",
                frame(" a") + frame("ab") + frame("bc") + frame("c") + frame("", 1)},
        RunCase{"empty_input", 5, 0, false, "",
                frame("     ") + frame("    ", 1) + frame("   ", 2) + frame("  ", 3) + frame(" ", 4)},
        RunCase{"exactly_width_minus_one_bytes", 4, 0, false, "abc",
                frame("   a") + frame("  ab") + frame(" abc") + frame("abc") + frame("bc", 1) + frame("c", 2) +
                    frame("", 3)},
        RunCase{"width_one_shows_each_byte_alone", 1, 0, false, "abc", frame("a") + frame("b") + frame("c")},
        RunCase{"width_one_empty_input", 1, 0, false, "", frame(" ")},
        RunCase{"line_ends_are_blanks_in_a_continuous_run", 3, 0, false, "a\nb",
                frame("  a") + frame(" a ") + frame("a b") + frame(" b") + frame("b", 1) + frame("", 2)},
        RunCase{"stick_lines_come_to_rest_after_one_blank", 6, 0, true, "hi\nabcdefgh\n",
                frame("     h") + frame("    hi") + frame("   hi ") + frame("  hi ", 1) + frame(" hi ", 2) + lf +
                    frame("     a") + frame("    ab") + frame("   abc") + frame("  abcd") + frame(" abcde") + lf},
        RunCase{"stick_line_of_width_minus_two", 5, 0, true, "abc\n",
                frame("    a") + frame("   ab") + frame("  abc") + frame(" abc ") + lf},
        RunCase{"stick_line_of_width_minus_one_drops_only_its_end", 5, 0, true, "abcd\nx",
                frame("    a") + frame("   ab") + frame("  abc") + frame(" abcd") + lf + frame("    x")},
        RunCase{"stick_empty_line", 4, 0, true, "\n",
                frame("    ") + frame("   ", 1) + frame("  ", 2) + lf},
        RunCase{"stick_last_line_without_line_end_stays", 6, 0, true, "ok", frame("     o") + frame("    ok")},
        RunCase{"stick_width_one_advances_a_line_per_line_and_ends", 1, 0, true, "abc\ndef\n", lf + lf}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CleanByte, KeepsOnlyWhatADisplayCanShow) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        char c = static_cast<char>(b);
        // The byte is changed in place, so the second call further down needs its own copy of the
        // original value.
        ScrollWindow::clean_byte(c);
        const bool kept = (b >= 0x20 && b <= 0x7F) || b == 0x07 || b == 0x1B;
        EXPECT_EQ(static_cast<unsigned char>(c), kept ? b : ' ');
        // PC codes keep their letters from 0x80 up, but for the no-break
        // space; control bytes are cleaned as ever.
        char code = static_cast<char>(b);
        ScrollWindow::clean_byte(code, true);
        // The conditional binds more loosely than the || before it, so the whole test picks
        // between b and a blank. For example 0x9B is a blank in the first check but kept here, and
        // 0xFF is a blank in both.
        EXPECT_EQ(static_cast<unsigned char>(code), kept || (b >= 0x80 && b < 0xFF) ? b : ' ');
    }
}

TEST(ScrollWindow, ANulNeverCutsTheWindowShort) {
    Settings settings;
    settings.width = 4;
    // The explicit length keeps the NUL and the b; built from the literal alone, the string would
    // end after the a.
    StringInput input(std::string("a\0b", 3));
    RecordingDisplay display;
    ScrollWindow window(settings, input, display);
    // Filling takes width - 1 bytes, here all three, and does not yet report the end of the input.
    EXPECT_EQ(window.fill_window(4), FillResult::pass_goes_on);
    EXPECT_EQ(display.windows.back(), " a b");
}

// A continuous pass of m bytes through a window of W shows m + W window
// frames, and pauses delay before each plus n(n-1)/2 in the scroll-out.
TEST(ScrollWindow, FrameAndPauseCountsFollowTheInputLength) {
    // Width 1 is left out because the formula does not hold there: "abc" gives three frames, not 3
    // + 1.
    for (const std::int16_t width : {2, 5, 78}) {
        for (const int length : {0, 1, 10, 200}) {
            for (const std::int16_t delay : {0, 3}) {
                SCOPED_TRACE(::testing::Message() << "width " << width << " length " << length << " delay " << delay);
                Settings settings;
                settings.width = width;
                settings.delay_value = delay;
                StringInput input(std::string(static_cast<std::size_t>(length), 'x'));
                FakeConsole console;
                RecordingDisplay display;
                testing::FakeScreen screen_of_display(console, display);
                driver::RunLoop(settings, input, screen_of_display, console.state).run();
                const std::size_t frames = display.windows.size();
                EXPECT_EQ(frames, static_cast<std::size_t>(length + width));
                const std::size_t returns = static_cast<std::size_t>(std::count(display.bytes.begin(), display.bytes.end(), '\r'));
                // Each window frame ends in one return, so what remains is pacing. Width 5, length
                // 10 and delay 3 give 15 frames and 15 * 3 + 10 = 55 pacing returns.
                const std::size_t pacing = returns - frames;
                EXPECT_EQ(pacing, frames * static_cast<std::size_t>(delay) + static_cast<std::size_t>(width * (width - 1) / 2));
            }
        }
    }
}

TEST(ScrollWindow, ALineTypedAtATerminalEndsTheText) {
    Settings settings;
    settings.width = 5;
    settings.input_is_device = 1;
    StringInput input("ab\ncd");
    RecordingDisplay display;
    ScrollWindow window(settings, input, display);
    EXPECT_EQ(window.fill_window(5), FillResult::end_of_run);
    // The two letters and the line end are taken; "cd" stays unread.
    EXPECT_EQ(input.bytes_read, 3);
    EXPECT_EQ(display.windows.back(), " ");
}

TEST(ScrollWindow, ALateLineEndAtATerminalIsABlank) {
    Settings settings;
    settings.width = 3;
    settings.input_is_device = 1;
    StringInput input("ab\ncd");
    RecordingDisplay display;
    ScrollWindow window(settings, input, display);
    // Scrolling through starts from a filled window, so the test stops here if the fill ended
    // otherwise. The fill has taken only "ab", which leaves the line end to scroll_through, where
    // it no longer ends the text.
    ASSERT_EQ(window.fill_window(3), FillResult::pass_goes_on);
    window.scroll_through(3);
    EXPECT_EQ(display.windows, (std::vector<std::string>{"  a", " ab", "ab ", "b c", " cd"}));
}

// Bytes taken a buffer at a time, frames made in batches straight in the
// output's buffer, and the window sliding along its buffer make exactly the
// stream of one byte and one frame at a time, across buffer ends. The widths
// take every size of copy a frame is made with (up to 8, 16, 32, 48, 64 and
// 80 bytes, and the one-character window's own loop); an output too small
// for a frame and its copy makes each frame the plain way. PC codes decoded
// from a character set keep their letters by every route.
TEST(ScrollWindow, BytesAtHandMakeTheSameStreamByEveryRoute) {
    std::string text;
    for (std::size_t i = 0; i < 40000; ++i) {
        // The i / 13 term shifts the sequence as it goes. Without it the text would repeat every
        // 256 bytes, and a frame copied from 256 bytes too far along would still compare equal.
        text += static_cast<char>((i * 7919 + i / 13) % 256);
    }
    for (const bool pc_codes : {false, true}) {
        for (const std::int16_t width : {1, 2, 5, 16, 17, 33, 40, 64, 78}) {
            for (const std::int16_t delay : {0, 2}) {
                for (const std::size_t length : {std::size_t{77}, std::size_t{200}, text.size()}) {
                    const std::string input = text.substr(0, length);
                    // Computed outside the chunk loop, because neither the chunk size nor the
                    // output's capacity may change the stream.
                    const std::string expected = testing::continuous_pass_by_definition(
                        input, static_cast<std::size_t>(width), static_cast<std::size_t>(delay), pc_codes);
                    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
                        SCOPED_TRACE(::testing::Message() << "width " << width << " delay " << delay << " length "
                                                          << length << " chunk " << chunk << " PC codes " << pc_codes);
                        // Only inputs of at least width - 1 bytes are compared; 77 bytes at width
                        // 78 are just enough. A shorter length added above would be passed over
                        // silently, and inputs that short belong in the Frames cases.
                        if (length + 1 < static_cast<std::size_t>(width)) {
                            continue;
                        }
                        Settings settings;
                        settings.width = width;
                        settings.delay_value = delay;
                        FakeConsole console;

                        StringInput one_by_one(input, chunk);
                        one_by_one.gives_pc_codes = pc_codes;
                        RecordingDisplay display;
                        testing::FakeScreen screen_of_display(console, display);
                        driver::RunLoop(settings, one_by_one, screen_of_display, console.state).run();
                        // Compared as a plain truth value, since a mismatch would otherwise print
                        // both streams: 40000 bytes at width 78 make 40078 frames, over three
                        // million bytes.
                        EXPECT_TRUE(display.bytes == expected) << "frame by frame";

                        // A frame of width 78 without delay takes 80 bytes, so 4096 bytes hold 51
                        // of them and 100 bytes only one.
                        for (const std::size_t capacity : {std::size_t{4096}, std::size_t{100}}) {
                            StringInput at_hand(input, chunk);
                            at_hand.gives_pc_codes = pc_codes;
                            StringOutput file(capacity);
                            PlainDisplay plain(file);
                            testing::FakeScreen screen_of_plain(console, plain);
                            driver::RunLoop(settings, at_hand, screen_of_plain, console.state).run();
                            // Nothing is flushed here, so this also requires that the run has
                            // passed on its last, partly filled buffer by the time it returns.
                            EXPECT_TRUE(file.written == expected) << "into a file through a buffer of " << capacity;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qel::marquee
