#include "marquee/lines_display.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace qel::marquee {
namespace {

using testing::StringOutput;

TEST(LinesDisplay, EachWindowFrameIsOneLineAtTheWindowsWidthAndNothingElseGoesOut) {
    StringOutput out;
    LinesDisplay display(out, 5, true);
    display.present(Frame::window_of("    a"));
    EXPECT_EQ(out.written, "    a\n");  // written at once, not held in the buffer
    display.present(Frame::pacing());
    display.line_advance();
    display.present(Frame::line_advance());
    display.present(Frame::window_of("ab"));  // the scroll-out's shorter window, filled to the width
    display.present(Frame::window_of(""));
    display.finish(RunEnd::input_ended);
    EXPECT_EQ(out.written, "    a\nab   \n     \n");
    EXPECT_EQ(out.flushes, 3);
}

TEST(LinesDisplay, NoControlByteOfTheTextReachesTheBar) {
    struct Case {
        bool utf8;
        const char* line;
    };
    const Case cases[] = {
        {true, "a\xe2\x86\x90" "b\xe2\x80\xa2" "c\xe2\x8c\x82\n"},  // ESC, BEL and DEL as the PC's glyphs
        {false, "a?b?c?\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        StringOutput out;
        LinesDisplay display(out, 6, c.utf8);
        display.present(Frame::window_of("a\x1b" "b\x07" "c\x7f"));
        EXPECT_EQ(out.written, c.line);
    }
}

}  // namespace
}  // namespace qel::marquee
