#pragma once

#include <cstdint>
#include <string>

#include "marquee/byte_output.h"
#include "marquee/display.h"
#include "marquee/pacer.h"
#include "marquee/text_stream_frames.h"

namespace qel::marquee {

// The marquee on the terminal line, through standard output. Every window
// frame is its text, a blank and a carriage return; every pacing frame a lone
// carriage return; every line advance a blank and CR LF. Into a file or a
// pipe exactly these bytes go, as fast as they are made.
//
// On a terminal the same frames are paced at the terminal's line speed and
// each visible frame goes out in one write. A pacing return there only costs
// its time: every frame leaves the cursor at the start of the line, where a
// return changes nothing, so the pause is waited and its returns are not
// sent, except one before the first frame, which may find the cursor
// anywhere. ESC and DEL from the text are shown as glyphs instead of
// reaching the terminal raw, where they could drive it.
class PlainDisplay final : public Display {
public:
    struct TerminalOptions {
        Pacer* pacer = nullptr;  // null: the output is not a terminal
        bool utf8 = true;                     // the glyphs need UTF-8; otherwise '?'
    };

    explicit PlainDisplay(ByteOutput& output) : output_(output), stream_(output) {}
    PlainDisplay(ByteOutput& output, TerminalOptions terminal)
        : output_(output),
          stream_(output),
          terminal_(terminal.pacer != nullptr),
          utf8_(terminal.utf8),
          pacer_(terminal.pacer) {}

    void present(const Frame& frame) override;
    void finish() override;
    TextStreamFrames* text_stream() override { return terminal_ ? nullptr : &stream_; }

private:
    void send_visible(std::string_view text, std::string_view tail);

    ByteOutput& output_;
    TextStreamFrames stream_;
    bool terminal_ = false;
    bool utf8_ = true;
    Pacer* pacer_ = nullptr;
    std::uint64_t held_returns_ = 0;  // pacing returns whose time is not yet waited (terminal only)
    bool at_line_start_ = false;      // a frame has been sent, so the cursor is at the start of the line
    std::string frame_;               // one terminal frame, built for a single write
};

}  // namespace qel::marquee
