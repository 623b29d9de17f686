#pragma once

#include <cstddef>
#include <string>

#include "marquee/byte_output.h"
#include "marquee/display.h"

namespace qel::marquee {

// The marquee as lines for a status bar (--lines): each window frame is one
// line on standard output, the window's text at its full width (blanks kept,
// so a bar that centres its text does not jitter), then a line end, written
// and flushed at once. No other byte goes out: no carriage return, no pause,
// no line advance (a stuck line is simply the last frame of its line), and no
// control byte from the text, which a bar would show raw or choke on: every
// character goes out as its PC glyph (ESC as U+2190, BEL as U+2022, DEL as
// U+2302 in UTF-8, '?' otherwise), as on a terminal.
class LinesDisplay final : public Display {
public:
    // `width`: the window's width, which every line is filled to.
    LinesDisplay(ByteOutput& output, std::size_t width, bool utf8) : output_(output), width_(width), utf8_(utf8) {}

    void present(const Frame& frame) override;
    void line_advance() override {}
    void finish(RunEnd end) override;

private:
    ByteOutput& output_;
    std::size_t width_ = 0;
    bool utf8_ = true;
    std::string line_;  // one line, built for a single write
};

}  // namespace qel::marquee
