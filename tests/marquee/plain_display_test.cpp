#include "terminal/line_pacer.h"
#include "marquee/plain_display.h"
#include "marquee/text_stream_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
    display.finish(marquee::RunEnd::input_ended);
    // Nothing is translated for a file or a pipe, and a line end is CR LF.
    EXPECT_EQ(out.written, "ab\x1b\x7f\x07 \r\r \r\n \r");
}

TEST(PlainDisplay, OnATerminalEscAndDelBecomeGlyphs) {
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8);
        FakeClock clock;
        terminal::LinePacer pacer(clock, 38400);
        StringOutput out;
        PlainDisplay display(out, {.pacer = &pacer, .utf8 = utf8});
        display.present(Frame::window_of("a\x1b" "b\x7f\x07"));
        EXPECT_EQ(out.written, utf8 ? "a\xE2\x86\x90" "b\xE2\x8C\x82\x07 \r" : "a?b?\x07 \r");
    }
}

// PC codes decoded from a text's character set show as the PC's glyphs,
// each in one column (the frame is cut after the third), or as '?' on a
// terminal that does not take UTF-8; never as raw bytes from 0x80 up.
TEST(PlainDisplay, OnATerminalPcLettersBecomeTheirGlyphs) {
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8);
        FakeClock clock;
        terminal::LinePacer pacer(clock, 38400);
        StringOutput out;
        PlainDisplay display(out, {.pacer = &pacer, .utf8 = utf8, .columns = 4});
        display.present(Frame::window_of("\x81\xE1\xC9\xFE"));
        EXPECT_EQ(out.written, utf8 ? "\xC3\xBC\xC3\x9F\xE2\x95\x94\xE2\x96\xA0\r" : "????\r");
    }
}

// Every frame leaves the cursor at the start of the line, so a pause's
// returns change nothing there and only their time is spent; before the
// first frame the cursor may stand anywhere, and one return takes it home.
TEST(PlainDisplay, OnATerminalAPauseSendsOnlyTheReturnThatMovesTheCursor) {
    const Frame a = Frame::window_of("abc");
    const Frame b = Frame::window_of("bc");
    const Frame p = Frame::pacing();
    const Frame n = Frame::line_advance();
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::string bytes;
        int writes;
    };
    const std::vector<Case> cases = {
        {"pause after a frame", {a, p, p, b, p}, "abc \rbc \r", 2},
        {"pause before the first frame", {p, p, p, a, p, b}, "\rabc \rbc \r", 2},
        {"pause after a line advance", {a, n, p, p, b}, "abc \r \r\nbc \r", 3},
        {"a pause and nothing else", {p, p}, "\r", 1},
        {"no pause", {a, b}, "abc \rbc \r", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        terminal::LinePacer pacer(clock, 38400);
        StringOutput out;
        PlainDisplay display(out, {.pacer = &pacer, .utf8 = true});
        for (const Frame& f : c.frames) {
            display.present(f);
        }
        display.finish(marquee::RunEnd::input_ended);
        EXPECT_EQ(out.written, c.bytes);
        EXPECT_EQ(out.flushes, c.writes);  // one write per visible frame
    }
}

TEST(PlainDisplay, OnATerminalEachVisibleFrameIsWrittenAtOnce) {
    FakeClock clock;
    terminal::LinePacer pacer(clock, 38400);
    StringOutput out;
    PlainDisplay display(out, {.pacer = &pacer, .utf8 = true});
    display.present(Frame::window_of("abc"));
    EXPECT_EQ(out.written, "abc \r");
    display.present(Frame::pacing());
    display.present(Frame::line_advance());
    EXPECT_EQ(out.written, "abc \r \r\n");
}

// A frame is cut at the terminal's edge, so it never wraps whatever the
// terminal's autowrap: the text and its blank take a column each, a bell
// none, a glyph one.
TEST(PlainDisplay, OnATerminalAFrameIsCutAtItsWidth) {
    struct Case {
        int columns;
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {0, "abcdef", "abcdef \r"},      {10, "abcdef", "abcdef \r"},      {7, "abcdef", "abcdef \r"},
        {6, "abcdef", "abcdef\r"},       {5, "abcdef", "abcde\r"},         {1, "abcdef", "a\r"},
        {3, "a\ab\acd", "a\ab\ac\r"},   {2, "\x1b" "bc", "\xE2\x86\x90" "b\r"}, {4, "", " \r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.columns << " columns, " << c.text);
        FakeClock clock;
        terminal::LinePacer pacer(clock, 38400);
        StringOutput out;
        PlainDisplay display(out, {.pacer = &pacer, .utf8 = true, .line = PlainDisplay::Line::terminal,
                                   .columns = c.columns});
        display.present(Frame::window_of(c.text));
        EXPECT_EQ(out.written, c.bytes);
    }
    // A line advance after a cut frame, and a terminal made narrower.
    FakeClock clock;
    terminal::LinePacer pacer(clock, 38400);
    StringOutput out;
    PlainDisplay display(out, {.pacer = &pacer, .utf8 = true, .line = PlainDisplay::Line::terminal, .columns = 3});
    display.present(Frame::window_of("abcd"));
    display.present(Frame::line_advance());
    display.set_columns(2);
    display.present(Frame::window_of("abcd"));
    EXPECT_EQ(out.written, "abc\r \r\nab\r");
}

// A terminal device that is not the user's gets the bytes a file gets,
// pause returns included, each visible frame in one write with the returns
// before it; ESC and DEL go out as '?' whatever the locale, and PC codes as
// they are, for a pole display that takes the PC's character set.
TEST(PlainDisplay, OnAnotherTerminalDeviceEveryFrameIsItsTextStreamBytes) {
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8);
        FakeClock clock;
        terminal::LinePacer pacer(clock, 38400);
        StringOutput out;
        PlainDisplay display(out, {.pacer = &pacer, .utf8 = utf8, .line = PlainDisplay::Line::device,
                                   .columns = 3});
        EXPECT_EQ(display.text_stream(), nullptr) << "paced frame by frame, never in batches";
        display.present(Frame::pacing());
        display.present(Frame::window_of("ab\x1b\x7f\x07" "cdef"));
        display.present(Frame::pacing());
        display.present(Frame::pacing());
        display.present(Frame::line_advance());
        display.present(Frame::window_of("\x81"));
        display.present(Frame::pacing());
        display.finish(marquee::RunEnd::input_ended);
        EXPECT_EQ(out.written, "\rab??\x07" "cdef \r\r\r \r\n\x81 \r\r");
        EXPECT_EQ(out.flushes, 4);
        // Every byte had its time on the line, but the last frame's.
        const auto expected_ns = static_cast<double>(out.written.size() - 1) * 10.0 * 1e9 / 38400;
        EXPECT_NEAR(static_cast<double>(clock.elapsed().count()), expected_ns, 1000.0);
    }
}

// The frame appears once the returns before it have had their time on the
// line: at 38400 baud that is 10/38400 s per character.
TEST(PlainDisplay, OnATerminalEachCharacterTakesItsLineTime) {
    for (const unsigned baud : {38400U, 9600U}) {
        SCOPED_TRACE(baud);
        FakeClock clock;
        terminal::LinePacer pacer(clock, baud);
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

// Whatever the buffer's size, writes of every shape reach the device whole
// and in order: ones that fit, pairs split across a full buffer, runs longer
// than the buffer, and single writes larger than the whole buffer.
TEST(ByteOutput, EveryWriteArrivesWholeAndInOrder) {
    const std::string large(100, 'L');
    for (const std::size_t capacity : {1U, 3U, 16U, 4096U}) {
        SCOPED_TRACE(capacity);
        StringOutput out(capacity);
        std::string expected;
        for (int round = 0; round < 5; ++round) {
            out.write("ab");
            out.write("cde", " \r");
            out.write_repeated('\r', static_cast<std::size_t>(7 * round));
            out.write(large);
            expected += "abcde \r" + std::string(static_cast<std::size_t>(7 * round), '\r') + large;
        }
        EXPECT_EQ(out.written + std::string(out.pending()), expected);
        out.flush();
        EXPECT_EQ(out.written, expected);
        EXPECT_TRUE(out.pending().empty());
    }
}

// The first writes take at most a small part of the buffer each, until 8
// times as much has gone (or as much as the whole buffer holds, when that
// is less); then writes take up to the whole buffer. Frames made across the
// change stay exact, and a frame that needs more room than the first writes
// leave gets the whole buffer at once.
TEST(ByteOutput, TheFirstWritesAreSmallAndTheRestUpToTheWholeBuffer) {
    constexpr std::size_t first = ByteOutput::first_write_size;
    std::string text;
    for (std::size_t i = 0; i < 3000; ++i) text += static_cast<char>('a' + (i * 31 + i / 7) % 26);
    text.append(TextStreamFrames::copy_reach, ' ');
    for (const std::size_t capacity : {first + 1, 3 * first, 8 * first, 16 * first + 5}) {
        for (const std::size_t width : {1U, 40U, 78U}) {
            SCOPED_TRACE(::testing::Message() << "buffer of " << capacity << ", width " << width);
            StringOutput out(capacity);
            std::string expected;
            while (expected.size() < 3 * capacity) {
                out.write("ab");
                out.write_repeated('\r', 5);
                TextStreamFrames(out).windows(text.data(), 2900, width, 1);
                expected += "ab" + std::string(5, '\r');
                for (std::size_t i = 0; i < 2900; ++i) {
                    expected += '\r';
                    expected.append(text, i, width);
                    expected += " \r";
                }
            }
            out.flush();
            ASSERT_TRUE(out.written == expected) << out.written.size() << " bytes, expected " << expected.size();
            std::size_t sent = 0;
            std::size_t largest_after = 0;
            for (const std::size_t size : out.sizes) {
                if (sent < std::min(capacity, ByteOutput::first_writes_bytes)) {
                    EXPECT_LE(size, first) << "after " << sent << " bytes";
                } else {
                    EXPECT_LE(size, capacity) << "after " << sent << " bytes";
                    largest_after = std::max(largest_after, size);
                }
                sent += size;
            }
            if (capacity >= 2 * first) {
                EXPECT_GT(largest_after, first);  // the whole buffer was used
            }
        }
    }
    StringOutput out(4 * first);
    out.write("held");
    EXPECT_GE(out.room_for(first + 10).size(), first + 10);
    EXPECT_EQ(out.written + std::string(out.pending()), "held");  // nothing lost on the way
}

TEST(LinePacer, AStallDoesNotTurnIntoABurst) {
    FakeClock clock;
    terminal::LinePacer pacer(clock, 38400);
    pacer.charge(1000);
    clock.advance(std::chrono::seconds(5));  // stopped with Ctrl-Z, say
    pacer.wait_for(10);
    pacer.wait_for(3840);  // one second of characters from now on
    EXPECT_NEAR(static_cast<double>(clock.elapsed().count()), 6e9, 1e4);
}

TEST(LinePacer, NoSpeedMeans38400) { EXPECT_EQ(terminal::effective_baud(0), 38400U); }

}  // namespace
}  // namespace qel::marquee
