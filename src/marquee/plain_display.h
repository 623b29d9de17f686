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
// On the user's terminal the same frames are paced at the terminal's line
// speed and each visible frame goes out in one write. A pacing return there
// only costs its time: every frame leaves the cursor at the start of the
// line, where a return changes nothing, so the pause is waited and its
// returns are not sent, except one before the first frame, which may find
// the cursor anywhere. A frame wider than the terminal is cut at its edge, so
// it never wraps onto the next row, whatever the terminal's autowrap. ESC and
// DEL from the text are shown as glyphs instead of reaching the terminal raw,
// where they could drive it, and so are the PC codes from 0x80 up that a
// text decoded from its character set holds.
//
// A terminal device that is not the user's (a pole display on a serial
// port) gets the frames byte for byte as a file does, pause returns
// included, paced at its line speed; only ESC and DEL go out as '?', since
// what the user's locale says of glyphs does not hold for the device.
class PlainDisplay final : public Display {
public:
    enum class Line {
        terminal,  // the user's terminal
        device,    // a terminal device that is not the user's
    };
    struct TerminalOptions {
        Pacer* pacer = nullptr;  // null: the output is not a terminal
        bool utf8 = true;        // the glyphs need UTF-8; otherwise '?'
        Line line = Line::terminal;
        int columns = 0;  // the terminal's width; 0: not known, nothing is cut
    };

    explicit PlainDisplay(ByteOutput& output) : output_(output), stream_(output) {}
    PlainDisplay(ByteOutput& output, TerminalOptions terminal)
        : output_(output),
          stream_(output),
          terminal_(terminal.pacer != nullptr && terminal.line == Line::terminal),
          device_(terminal.pacer != nullptr && terminal.line == Line::device),
          utf8_(terminal.utf8),
          columns_(terminal.columns),
          pacer_(terminal.pacer) {}

    void present(const Frame& frame) override;
    void finish(RunEnd end) override;
    TextStreamFrames* text_stream() override { return terminal_ || device_ ? nullptr : &stream_; }
    // The terminal's width has changed: frames from now on are cut at `columns`.
    void set_columns(int columns) { columns_ = columns; }

private:
    void send_visible(std::string_view text, std::string_view tail);
    void send_to_device(std::string_view text, std::string_view tail);

    ByteOutput& output_;
    TextStreamFrames stream_;
    bool terminal_ = false;
    bool device_ = false;
    bool utf8_ = true;
    int columns_ = 0;
    Pacer* pacer_ = nullptr;
    std::uint64_t held_returns_ = 0;  // pacing returns not yet sent, or whose time is not yet waited
    bool at_line_start_ = false;      // a frame has been sent, so the cursor is at the start of the line
    std::string frame_;               // one terminal frame, built for a single write
};

}  // namespace qel::marquee
