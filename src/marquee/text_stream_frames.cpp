#include "marquee/text_stream_frames.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <span>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace qel::marquee {

namespace {

constexpr char carriage_return = '\r';

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Writes the frames of the first `count` steps to `to` a round of pieces at
// a time, where the processor can shuffle bytes (SSSE3), and returns how
// many frames it wrote: each piece, 16 bytes of frames, is one 16-byte load
// of the text with its characters moved to their places by one shuffle and
// the returns and blanks laid over them, so a piece costs one store where
// copying costs two or three a frame. The round's `pieces` shuffles and
// fills are held in registers, out of reach of the stores.
template <std::size_t pieces>
__attribute__((target("ssse3"))) std::size_t frames_by_pieces(const TextStreamFrames::PieceLayout& layout,
                                                              const char* text, std::size_t count, char* to) {
    __m128i places[pieces];
    __m128i fill[pieces];
    std::size_t first[pieces];
#pragma GCC unroll 16
    for (std::size_t p = 0; p < pieces; ++p) {
        places[p] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layout.places[p].data()));
        fill[p] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layout.fill[p].data()));
        first[p] = layout.first[p];
    }
    const std::size_t frames = layout.frames;
    std::size_t done = 0;
    for (; done + frames <= count; done += frames) {
#pragma GCC unroll 16
        for (std::size_t p = 0; p < pieces; ++p) {
            const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + done + first[p]));
            const __m128i frames_bytes = _mm_or_si128(_mm_shuffle_epi8(characters, places[p]), fill[p]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), frames_bytes);
            to += TextStreamFrames::piece_size;
        }
    }
    return done;
}

// The instance for a round of layout.pieces pieces (1 to max_pieces).
template <std::size_t... counts>
std::size_t frames_by_pieces_of(const TextStreamFrames::PieceLayout& layout, const char* text, std::size_t count,
                                char* to, std::index_sequence<counts...>) {
    using Instance = std::size_t (*)(const TextStreamFrames::PieceLayout&, const char*, std::size_t, char*);
    static constexpr Instance instances[] = {&frames_by_pieces<counts + 1>...};
    return instances[layout.pieces - 1](layout, text, count, to);
}

// Asked of the processor the first time frames are made, not at every
// start: __builtin_cpu_supports would link in the C runtime's processor
// survey, which runs before main in every run, and each of its many CPUID
// instructions is a trip to the hypervisor on a virtual machine.
bool processor_can_shuffle_bytes() {
    unsigned int a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSSE3) != 0;
}

std::size_t frames_in_pieces(const TextStreamFrames::PieceLayout& layout, const char* text, std::size_t count,
                             char* to) {
    if (layout.frames == 0) {
        return 0;
    }
    static const bool can_shuffle = processor_can_shuffle_bytes();
    return can_shuffle ? frames_by_pieces_of(layout, text, count, to,
                                             std::make_index_sequence<TextStreamFrames::max_pieces>{})
                       : 0;
}
#else
std::size_t frames_in_pieces(const TextStreamFrames::PieceLayout&, const char*, std::size_t, char*) { return 0; }
#endif

// The frames of a window of up to `copy_size` characters, a batch at a time.
// A batch is as many frames as the buffer has room for with `copy_size`
// bytes to spare, which the last frame's copy may run into. Its frames are
// made in pieces as far as `layout` goes, the rest each with one copy.
template <std::size_t copy_size>
void windows_copying(ByteOutput& output, const TextStreamFrames::PieceLayout& layout, const char* text,
                     std::size_t count, std::size_t width, std::size_t delay) {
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
        const std::size_t in_pieces = frames_in_pieces(layout, text, batch, to);
        to += in_pieces * step;
        for (std::size_t i = in_pieces; i < batch; ++i) {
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

}  // namespace

TextStreamFrames::PieceLayout TextStreamFrames::piece_layout(std::size_t width, std::size_t delay) {
    PieceLayout layout;
    const std::size_t step = frame_size(width, delay);
    const std::size_t round = std::lcm(step, piece_size);
    if (round / piece_size > max_pieces) {
        return layout;
    }
    for (std::size_t p = 0; p * piece_size < round; ++p) {
        // What byte k of the round is: a return, a blank, or character
        // `source` of the text (counted from the round's first frame).
        std::array<std::size_t, piece_size> source{};
        std::array<bool, piece_size> is_character{};
        std::size_t first = (p * piece_size) / step;
        bool any = false;
        for (std::size_t j = 0; j < piece_size; ++j) {
            const std::size_t k = p * piece_size + j;
            const std::size_t at = k % step;
            layout.fill[p][j] = at < delay ? carriage_return : at == delay + width ? ' ' : carriage_return;
            if (at >= delay && at < delay + width) {
                source[j] = k / step + (at - delay);
                is_character[j] = true;
                first = any ? std::min(first, source[j]) : source[j];
                any = true;
            }
        }
        // A load may read only as far as the round's last frame's copy does.
        if (first + piece_size > round / step - 1 + copy_reach) {
            return PieceLayout{};
        }
        layout.first[p] = first;
        for (std::size_t j = 0; j < piece_size; ++j) {
            layout.places[p][j] = -1;
            if (is_character[j]) {
                if (source[j] - first >= piece_size) {
                    return PieceLayout{};  // more than one load holds
                }
                layout.places[p][j] = static_cast<std::int8_t>(source[j] - first);
                layout.fill[p][j] = 0;
            }
        }
    }
    layout.frames = round / step;
    layout.pieces = round / piece_size;
    return layout;
}

void TextStreamFrames::windows(const char* text, std::size_t count, std::size_t width, std::size_t delay) {
    if (width != layout_width_ || delay != layout_delay_) {
        layout_ = piece_layout(width, delay);
        layout_width_ = width;
        layout_delay_ = delay;
    }
    if (width <= 8) {
        windows_copying<8>(output_, layout_, text, count, width, delay);
    } else if (width <= 16) {
        windows_copying<16>(output_, layout_, text, count, width, delay);
    } else if (width <= 32) {
        windows_copying<32>(output_, layout_, text, count, width, delay);
    } else if (width <= 48) {
        windows_copying<48>(output_, layout_, text, count, width, delay);
    } else if (width <= 64) {
        windows_copying<64>(output_, layout_, text, count, width, delay);
    } else {
        windows_copying<copy_reach>(output_, layout_, text, count, width, delay);
    }
}

}  // namespace qel::marquee
