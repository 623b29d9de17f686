#include "console/line_pacer.h"
#include "marquee/plain_display.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace qel::marquee {
namespace {

using testing::FakeClock;
using testing::StringOutput;

TEST(PlainDisplay, IntoAFileEveryFrameIsItsTextStreamBytes) {
    StringOutput out;
    PlainDisplay display(out);
    display.present(Frame::window_of("ab\x1b\x7f\x07"));
    display.present(Frame::pacing());
    display.present(Frame::line_advance());
    display.present(Frame::window_of(""));
    display.finish();
    // Nothing is translated for a file or a pipe, and a line end is CR LF.
    EXPECT_EQ(out.written, "ab\x1b\x7f\x07 \r\r \r\n \r");
}

TEST(PlainDisplay, OnATerminalEscAndDelBecomeGlyphs) {
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8);
        FakeClock clock;
        console::LinePacer pacer(clock, 38400);
        StringOutput out;
        PlainDisplay display(out, {.pacer = &pacer, .utf8 = utf8});
        display.present(Frame::window_of("a\x1b" "b\x7f\x07"));
        EXPECT_EQ(out.written, utf8 ? "a\xE2\x86\x90" "b\xE2\x8C\x82\x07 \r" : "a?b?\x07 \r");
    }
}

TEST(PlainDisplay, OnATerminalPacingReturnsLeaveWithTheNextFrameInOneWrite) {
    FakeClock clock;
    console::LinePacer pacer(clock, 38400);
    StringOutput out;
    PlainDisplay display(out, {.pacer = &pacer, .utf8 = true});
    display.present(Frame::window_of("abc"));
    ASSERT_EQ(out.flushes, 1);
    display.present(Frame::pacing());
    display.present(Frame::pacing());
    EXPECT_EQ(out.flushes, 1);  // nothing visible changed, nothing written
    display.present(Frame::window_of("bc"));
    EXPECT_EQ(out.flushes, 2);
    EXPECT_EQ(out.written, "abc \r\r\rbc \r");
    display.present(Frame::pacing());
    display.finish();
    EXPECT_EQ(out.written, "abc \r\r\rbc \r\r");
}

// The frame appears once the returns before it have had their time on the
// line: at 38400 baud that is 10/38400 s per character.
TEST(PlainDisplay, OnATerminalEachCharacterTakesItsLineTime) {
    for (const unsigned baud : {38400U, 9600U}) {
        SCOPED_TRACE(baud);
        FakeClock clock;
        console::LinePacer pacer(clock, baud);
        StringOutput out;
        PlainDisplay display(out, {.pacer = &pacer, .utf8 = true});
        std::size_t characters = 0;
        for (int step = 0; step < 100; ++step) {
            for (int p = 0; p < 5; ++p) {
                display.present(Frame::pacing());
            }
            display.present(Frame::window_of(std::string(78, 'x')));
            characters += 5 + 80;
        }
        // The last frame's own characters are still on the line.
        const auto expected_ns = static_cast<double>(characters - 80) * 10.0 * 1e9 / baud;
        EXPECT_NEAR(static_cast<double>(clock.elapsed().count()), expected_ns, 1000.0);
    }
}

TEST(LinePacer, AStallDoesNotTurnIntoABurst) {
    FakeClock clock;
    console::LinePacer pacer(clock, 38400);
    pacer.charge(1000);
    clock.advance(std::chrono::seconds(5));  // stopped with Ctrl-Z, say
    pacer.wait_for(10);
    pacer.wait_for(3840);  // one second of characters from now on
    EXPECT_NEAR(static_cast<double>(clock.elapsed().count()), 6e9, 1e4);
}

TEST(LinePacer, NoSpeedMeans38400) { EXPECT_EQ(console::effective_baud(0), 38400U); }

}  // namespace
}  // namespace qel::marquee
