#pragma once

#include <cstddef>
#include <string_view>

#include "marquee/byte_output.h"

namespace qel::marquee {

// The frames as a text stream carries them into a file or a pipe: a window
// frame is its text, a blank and a carriage return; a pacing frame a lone
// carriage return; a line advance a blank and a line end, written CR LF.
// Each frame is an inline append to the output's buffer.
class TextStreamFrames {
public:
    explicit TextStreamFrames(ByteOutput& output) : output_(output) {}

    void window(std::string_view text) { output_.write(text, window_tail); }
    void pacing(std::size_t count) { output_.write_repeated('\r', count); }
    void line_advance() { output_.write(line_advance_bytes); }
    // The window frames of `count` steps of a window `width` wide sliding
    // along `text`: frame i shows text[i, i + width), after `delay` pacing
    // returns. They are made in the output's buffer, as many at a time as
    // it has room for, each with a copy of a fixed size that takes the
    // bytes after the window along (the frame's tail is written over them):
    // `text` must be readable up to copy_reach bytes after each frame's start,
    // and `width` is 1 to copy_reach (the command line allows 78 at most).
    void windows(const char* text, std::size_t count, std::size_t width, std::size_t delay);

    static constexpr std::size_t copy_reach = 80;

    // The bytes of one window frame and the pacing returns before it.
    static constexpr std::size_t frame_size(std::size_t width, std::size_t delay) {
        return delay + width + window_tail.size();
    }

    static constexpr std::string_view window_tail = " \r";
    static constexpr std::string_view line_advance_bytes = " \r\n";

private:
    ByteOutput& output_;
};

}  // namespace qel::marquee
