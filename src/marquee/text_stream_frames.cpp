#include "marquee/text_stream_frames.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace qel::marquee {

namespace {

constexpr char carriage_return = '\r';

// The frames of a window of up to `copy_size` characters, a batch at a time.
// A batch is as many frames as the buffer has room for with `copy_size`
// bytes to spare, which the last frame's copy may run into.
template <std::size_t copy_size>
void windows_copying(ByteOutput& output, const char* text, std::size_t count, std::size_t width, std::size_t delay) {
    static_assert(copy_size <= TextStreamFrames::copy_reach);
    const std::size_t step = delay + width + TextStreamFrames::window_tail.size();
    while (count > 0) {
        const std::span<char> room = output.room_for(step + copy_size);
        if (room.empty()) {
            // A buffer too small for a frame and its copy: one frame the plain way.
            output.write_repeated(carriage_return, delay);
            output.write(std::string_view(text, width), TextStreamFrames::window_tail);
            ++text;
            --count;
            continue;
        }
        const std::size_t batch = std::min(count, (room.size() - copy_size) / step);
        char* to = room.data();
        for (std::size_t i = 0; i < batch; ++i) {
            if (delay > 0) {
                std::memset(to, carriage_return, delay);
                to += delay;
            }
            std::memcpy(to, text + i, copy_size);
            to[width] = ' ';
            to[width + 1] = carriage_return;
            to += width + 2;
        }
        output.wrote(batch * step);
        text += batch;
        count -= batch;
    }
}

// A window of one character: each frame is that character, a blank and a
// return.
void windows_of_one(ByteOutput& output, const char* text, std::size_t count) {
    constexpr std::size_t step = 3;
    while (count > 0) {
        const std::span<char> room = output.room_for(step);
        if (room.empty()) {
            output.write(std::string_view(text, 1), TextStreamFrames::window_tail);
            ++text;
            --count;
            continue;
        }
        const std::size_t batch = std::min(count, room.size() / step);
        char* to = room.data();
        for (std::size_t i = 0; i < batch; ++i) {
            to[0] = text[i];
            to[1] = ' ';
            to[2] = carriage_return;
            to += step;
        }
        output.wrote(batch * step);
        text += batch;
        count -= batch;
    }
}

}  // namespace

void TextStreamFrames::windows(const char* text, std::size_t count, std::size_t width, std::size_t delay) {
    if (width == 1 && delay == 0) {
        windows_of_one(output_, text, count);
    } else if (width <= 8) {
        windows_copying<8>(output_, text, count, width, delay);
    } else if (width <= 16) {
        windows_copying<16>(output_, text, count, width, delay);
    } else if (width <= 32) {
        windows_copying<32>(output_, text, count, width, delay);
    } else if (width <= 48) {
        windows_copying<48>(output_, text, count, width, delay);
    } else if (width <= 64) {
        windows_copying<64>(output_, text, count, width, delay);
    } else {
        windows_copying<copy_reach>(output_, text, count, width, delay);
    }
}

}  // namespace qel::marquee
