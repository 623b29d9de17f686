#include "marquee/lines_display.h"

#include "marquee/pc_glyphs.h"

namespace qel::marquee {

void LinesDisplay::present(const Frame& frame) {
    if (frame.kind != FrameKind::window) {
        return;
    }
    line_.clear();
    // Every code of the window, whatever part of the PC's set it is from,
    // goes out as the glyph a terminal shows for it.
    for (const char c : frame.text) {
        line_ += pc_glyph(static_cast<std::uint8_t>(c), utf8_);
    }
    if (frame.text.size() < width_) {
        line_.append(width_ - frame.text.size(), ' ');
    }
    line_ += '\n';
    output_.write(line_);
    output_.flush();
}

void LinesDisplay::finish(RunEnd /*end*/) { output_.flush(); }

}  // namespace qel::marquee
