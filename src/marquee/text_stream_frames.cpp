#include "marquee/text_stream_frames.h"

#include <algorithm>
#include <cstring>
#include <span>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace qel::marquee {

namespace {

constexpr char carriage_return = '\r';

// The frames of a window of up to `copy_size` characters, a batch at a time.
// A batch is as many frames as the buffer has room for with `copy_size`
// bytes to spare, which the last frame's copy may run into.
template <std::size_t copy_size>
void windows_copying(ByteOutput& output, const char* text, std::size_t count, std::size_t width, std::size_t delay) {
    static_assert(copy_size <= TextStreamFrames::copy_reach);
    const std::size_t step = TextStreamFrames::frame_size(width, delay);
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Writes the frames of the first `count` characters of `text` to `to`,
// sixteen at a time, where the processor can shuffle bytes (SSSE3), and
// returns how many it wrote: each 16 bytes of frames are the characters
// moved to their places by one shuffle, with the blanks and returns laid
// over them. Three byte stores a frame cost three times as much.
__attribute__((target("ssse3"))) std::size_t frames_of_one_by_sixteens(const char* text, std::size_t count,
                                                                       char* to) {
    // Byte k of the frames is character k / 3 where k % 3 is 0 (the
    // shuffle's index), else a blank or a return (a shuffle index of -1
    // gives 0 there, for the constant to fill).
    const __m128i places[3] = {
        _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5),
        _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1),
        _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1),
    };
    const __m128i tails[3] = {
        _mm_setr_epi8(0, ' ', '\r', 0, ' ', '\r', 0, ' ', '\r', 0, ' ', '\r', 0, ' ', '\r', 0),
        _mm_setr_epi8(' ', '\r', 0, ' ', '\r', 0, ' ', '\r', 0, ' ', '\r', 0, ' ', '\r', 0, ' '),
        _mm_setr_epi8('\r', 0, ' ', '\r', 0, ' ', '\r', 0, ' ', '\r', 0, ' ', '\r', 0, ' ', '\r'),
    };
    constexpr std::size_t group = 16;
    std::size_t i = 0;
    for (; i + group <= count; i += group) {
        const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        char* const out = to + 3 * i;
        for (int part = 0; part < 3; ++part) {
            const __m128i bytes = _mm_or_si128(_mm_shuffle_epi8(characters, places[part]), tails[part]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part), bytes);
        }
    }
    return i;
}

// Asked of the processor the first time a one-character window is made,
// not at every start: __builtin_cpu_supports would link in the C runtime's
// processor survey, which runs before main in every run, and each of its
// many CPUID instructions is a trip to the hypervisor on a virtual machine.
bool processor_can_shuffle_bytes() {
    unsigned int a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSSE3) != 0;
}

std::size_t frames_of_one_in_groups(const char* text, std::size_t count, char* to) {
    static const bool can_shuffle = processor_can_shuffle_bytes();
    return can_shuffle ? frames_of_one_by_sixteens(text, count, to) : 0;
}
#else
std::size_t frames_of_one_in_groups(const char*, std::size_t, char*) { return 0; }
#endif

// A window of one character: each frame is that character, a blank and a
// return, made sixteen at a time where the processor can; the frames past
// the last whole group of a batch one at a time.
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
        const std::size_t grouped = frames_of_one_in_groups(text, batch, to);
        to += grouped * step;
        for (std::size_t i = grouped; i < batch; ++i) {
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
