#pragma once

#include "marquee/byte_output.h"
#include "marquee/lines_display.h"
#include "screens/output_screen.h"

namespace qel::screens {

// The marquee as a status bar's lines on standard output. It has no
// terminal of its own: the console asks nothing of the terminal and reads no
// keys (a bar has no keyboard for it), so a run ends with its text, a
// signal, or the reader going away.
class LinesScreen final : public OutputScreen {
public:
    LinesScreen(marquee::ByteOutput& output, terminal::Console& console, std::int16_t width, bool utf8)
        : OutputScreen(output, console), display_(output, width > 0 ? static_cast<std::size_t>(width) : 0, utf8) {}

    marquee::Display& display() override { return display_; }

private:
    marquee::LinesDisplay display_;
};

}  // namespace qel::screens
