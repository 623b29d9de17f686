#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
    // Small frames are made a round of 16-byte pieces at a time where the
    // processor can (see PieceLayout).
    void windows(const char* text, std::size_t count, std::size_t width, std::size_t delay);

    static constexpr std::size_t copy_reach = 80;

    // The bytes of one window frame and the pacing returns before it.
    static constexpr std::size_t frame_size(std::size_t width, std::size_t delay) {
        return delay + width + window_tail.size();
    }

    static constexpr std::string_view window_tail = " \r";
    static constexpr std::string_view line_advance_bytes = " \r\n";

    // Frames of a given width and delay cut into pieces of 16 bytes: a round
    // of `pieces` pieces holds `frames` whole frames (as many bytes as the
    // least multiple of both sizes), and piece p takes its characters from
    // the 16 bytes of text at `first[p]` (counted from the round's first
    // frame): byte j is character places[p][j] of them, or, where that is
    // -1, fill[p][j] (a return or a blank). `frames` is 0 where a round
    // would be more than max_pieces pieces, a piece needs characters further
    // apart than one load holds, or a load would read further than a
    // frame's copy; every window of up to 14 characters without pacing
    // returns (a frame of up to 16 bytes) has a layout.
    static constexpr std::size_t piece_size = 16;
    static constexpr std::size_t max_pieces = 16;
    struct PieceLayout {
        std::size_t frames = 0;
        std::size_t pieces = 0;
        std::array<std::size_t, max_pieces> first{};
        std::array<std::array<std::int8_t, piece_size>, max_pieces> places{};
        std::array<std::array<char, piece_size>, max_pieces> fill{};
    };
    static PieceLayout piece_layout(std::size_t width, std::size_t delay);

private:
    ByteOutput& output_;
    // The layout of the last width and delay asked for.
    PieceLayout layout_;
    std::size_t layout_width_ = 0;
    std::size_t layout_delay_ = 0;
};

}  // namespace qel::marquee
