#pragma once

#include <string_view>

namespace qel::marquee {

class TextStreamFrames;

// The three kinds of frame the marquee sends to a display. They are typed
// values: no display ever takes a format from data.
//   window        the window text, then a blank and a carriage return
//   pacing        a lone carriage return: one unit of pause
//   line_advance  a blank and a line end, after each stuck line
enum class FrameKind { window, pacing, line_advance };

struct Frame {
    FrameKind kind = FrameKind::pacing;
    std::string_view text;  // the window text of a window frame; empty otherwise

    static constexpr Frame window_of(std::string_view window_text) { return {FrameKind::window, window_text}; }
    static constexpr Frame pacing() { return {FrameKind::pacing, {}}; }
    static constexpr Frame line_advance() { return {FrameKind::line_advance, {}}; }
};

// What a display receives. Each display decides how a frame looks and what it costs.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void present(const Frame& frame) = 0;
    // Non-null when every frame goes out as exactly its text-stream bytes and
    // nothing else happens per frame (a file or a pipe): the scroll window
    // then appends its frames there itself, without a call per frame.
    virtual TextStreamFrames* text_stream() { return nullptr; }
};

}  // namespace qel::marquee
