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

    static constexpr std::string_view window_tail = " \r";
    static constexpr std::string_view line_advance_bytes = " \r\n";

private:
    ByteOutput& output_;
};

}  // namespace qel::marquee
