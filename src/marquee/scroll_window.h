#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/settings.h"
#include "marquee/frame.h"
#include "marquee/input_stream.h"

namespace qel::marquee {

// What a scroll-in ended with.
enum class FillResult {
    window_filled,  // the window filled before a line end (or the input ended with repeat on)
    line_at_rest,   // stick mode: a line end came in and the line slid to its rest position
    end_of_run,     // the input ended and the run is not repeated: the run is over
};

// The marquee window. The newest byte always enters at index `width` - 1, the
// entry slot, and every step moves the text one place to the left through a
// scratch buffer. After each change the window is sent to the frame sink,
// preceded by pacing frames that make the pause.
class ScrollWindow {
public:
    ScrollWindow(const Settings& settings, InputStream& input, FrameSink& sink)
        : settings_(settings), input_(input), sink_(sink) {}

    // Scroll-in: the window starts as `width` blanks and the first `width` - 1
    // bytes slide in from the right. In stick mode it also handles the line end.
    FillResult fill_window(std::int16_t width);
    // Scroll-through: every further byte enters while the oldest leaves, until
    // the input ends. Always returns 1.
    int scroll_through(std::int16_t width);
    // Scroll-out: the text leaves to the left in `steps` steps, each pausing one
    // pacing frame longer than the one before.
    void scroll_out(std::int16_t steps);
    // Sends `count` pacing frames; nothing when `count` is 0 or less.
    void pace(std::int16_t count);

    // A byte that would disturb the display becomes a blank: control bytes
    // other than BEL and ESC, and everything from 0x80 up.
    static void clean_byte(char& byte);


private:
    FillResult end_of_input() const;
    void show_window(std::size_t length);
    void save_tail(std::size_t from, std::size_t length);
    void restore_tail(std::size_t to, std::size_t length);

    const Settings& settings_;
    InputStream& input_;
    FrameSink& sink_;
    std::array<char, 256> window_{};
    std::array<char, 255> shift_buffer_{};
};

}  // namespace qel::marquee
