#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/settings.h"
#include "marquee/frame.h"
#include "marquee/input_stream.h"
#include "marquee/text_stream_frames.h"

namespace qel::marquee {

// What a scroll-in ended with.
enum class FillResult {
    pass_goes_on,   // the window filled before a line end, or the input ended with repeat on
    line_at_rest,   // stick mode: a line end came in and the line slid to its rest position
    end_of_run,     // the input ended and the run is not repeated: the run is over
};

// The marquee window. The newest byte always enters at index `width` - 1, the
// entry slot, and every step moves the text one place to the left. After
// each change the window is sent to the frame sink, preceded by pacing
// frames that make the pause.
//
// The window is a zero-terminated string that slides along a larger buffer:
// moving it left is starting it one byte later, and when less than
// `least_headroom` bytes are left after it, the scroll-through copies it
// back to the front before it takes more bytes. Bytes that are already at hand
// are cleaned into the buffer in one pass ahead of the window, so each of
// their frames is a view of the buffer.
class ScrollWindow {
public:
    ScrollWindow(const Settings& settings, InputStream& input, FrameSink& sink)
        : settings_(settings), input_(input), sink_(sink), stream_(sink.text_stream()), pc_codes_(input.pc_codes()) {}

    // Scroll-in: the window starts as `width` blanks and the first `width` - 1
    // bytes slide in from the right. In stick mode it also handles the line end.
    FillResult fill_window(std::int16_t width);
    // Scroll-through: every further byte enters while the oldest leaves, until
    // the input ends.
    void scroll_through(std::int16_t width);
    // Scroll-out: the text leaves to the left in `steps` steps, each pausing one
    // pacing frame longer than the one before.
    void scroll_out(std::int16_t steps);
    // Sends `count` pacing frames; nothing when `count` is 0 or less.
    void pace(std::int16_t count);

    // A byte that would disturb the display becomes a blank: control bytes
    // other than BEL and ESC, and everything from 0x80 up, unless the bytes
    // are `pc_codes` decoded from the text's character set: then 0x80 to
    // 0xFE stay, the PC's glyphs for its letters.
    static void clean_byte(char& byte, bool pc_codes = false);


private:
    static constexpr std::size_t least_headroom = 256;
    static constexpr std::size_t buffer_size = 16384;

    char* window() { return buffer_.data() + start_; }
    const char* window() const { return buffer_.data() + start_; }
    FillResult end_of_input() const;
    void show_window(std::size_t length);
    // Moves the text one place to the left, the terminator after it
    // included; index `width` stays a terminator. The window never reaches
    // the buffer's end: the scroll-through keeps headroom after it, and the
    // scroll-in and scroll-out move it fewer places than that.
    void shift_left(std::size_t width);
    // Scroll-through of bytes at hand: each enters, is shown and moves on.
    void scroll_through_ready(std::string_view ready, std::size_t width);

    const Settings& settings_;
    InputStream& input_;
    FrameSink& sink_;
    TextStreamFrames* stream_ = nullptr;  // the sink's own text stream, asked once
    bool pc_codes_ = false;               // the input's bytes are PC codes, asked once
    // The window slides along the first buffer_size bytes; the rest is
    // there for the frames' fixed-size copies, which read up to copy_reach
    // bytes from a window's start. Left unzeroed: the window is always
    // written before it is read, and what a copy takes along from beyond a
    // window is written over in the output.
    std::array<char, buffer_size + TextStreamFrames::copy_reach> buffer_;
    std::size_t start_ = 0;  // where the window begins in buffer_
};

}  // namespace qel::marquee
