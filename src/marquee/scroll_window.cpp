#include "marquee/scroll_window.h"

#include <cstring>

#include "marquee/text_stream_frames.h"

namespace qel::marquee {

namespace {

constexpr char bel = 0x07;
constexpr char esc = 0x1B;
constexpr char lf = 0x0A;
constexpr char cr = 0x0D;

// 79 blanks: enough for every window width up to 79.
constexpr std::array<char, 80> blank_template = [] {
    std::array<char, 80> t{};
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        t[i] = ' ';
    }
    return t;
}();

bool is_line_end(char byte) { return byte == lf || byte == cr; }

// Without a branch, so that a loop of it vectorises. PC codes from 0x80 to
// 0xFE are the PC's letters, signs and box drawing; 0xFF is its no-break
// space, a blank.
template <bool pc_codes>
char cleaned(char byte) {
    const auto value = static_cast<signed char>(byte);
    bool kept = (value >= 0x20) | (value == bel) | (value == esc);
    if constexpr (pc_codes) {
        kept = kept | ((value < 0) & (value != -1));
    }
    return kept ? byte : ' ';
}

// Cleans `from` into `to`: blocks of a fixed size, through a copy of their
// own (so the compiler need not fear that `to` overlaps `from`), which the
// compiler turns into vector code at every optimisation level; then the rest
// byte by byte.
template <bool pc_codes>
void clean_bytes(char* to, std::string_view from) {
    constexpr std::size_t block = 16;
    std::size_t i = 0;
    for (; i + block <= from.size(); i += block) {
        std::array<char, block> bytes;
        std::memcpy(bytes.data(), from.data() + i, block);
        for (char& byte : bytes) {
            byte = cleaned<pc_codes>(byte);
        }
        std::memcpy(to + i, bytes.data(), block);
    }
    for (; i < from.size(); ++i) {
        to[i] = cleaned<pc_codes>(from[i]);
    }
}

}  // namespace

void ScrollWindow::clean_byte(char& byte, bool pc_codes) {
    byte = pc_codes ? cleaned<true>(byte) : cleaned<false>(byte);
}

void ScrollWindow::pace(std::int16_t count) {
    if (count <= 0) {
        return;
    }
    if (stream_ != nullptr) {
        stream_->pacing(static_cast<std::size_t>(count));
        return;
    }
    for (std::int16_t i = 0; i < count; ++i) {
        sink_.present(Frame::pacing());
    }
}

void ScrollWindow::show_window(std::size_t length) {
    const std::string_view text(window(), length);
    if (stream_ != nullptr) {
        stream_->window(text);
    } else {
        sink_.present(Frame::window_of(text));
    }
}

void ScrollWindow::shift_left(std::size_t through) {
    ++start_;
    window()[through] = '\0';
}

// Without repeat the run ends here; with repeat the pass goes on and finds
// the input exhausted at once. The command line's repeat holds for every
// pass, the last of a count included: the run loop looks at the count only
// once a pass is over.
FillResult ScrollWindow::end_of_input() const {
    return settings_.repeat_on != 0 ? FillResult::pass_goes_on : FillResult::end_of_run;
}

FillResult ScrollWindow::fill_window(std::int16_t width) {
    const auto w = static_cast<std::size_t>(width);
    start_ = 0;
    std::memcpy(window(), blank_template.data(), blank_template.size());
    window()[w] = '\0';

    for (std::int16_t k = width; k > 1; --k) {
        char& entry = window()[w - 1];
        if (!input_.read_byte(entry)) {
            if (settings_.stick_on == 0) {
                clean_byte(entry, pc_codes_);
                scroll_out(width);
            }
            return end_of_input();
        }
        if (settings_.stick_on != 0 && is_line_end(entry)) {
            clean_byte(entry, pc_codes_);
            scroll_out(static_cast<std::int16_t>(k - 1));
            return FillResult::line_at_rest;
        }
        if (settings_.input_is_device != 0 && is_line_end(entry)) {
            // A line typed at a terminal ends the text as the end of a file would.
            clean_byte(entry, pc_codes_);
            scroll_out(width);
            return end_of_input();
        }
        clean_byte(entry, pc_codes_);
        pace(settings_.delay_value);
        show_window(w);
        // Everything before the bytes read so far is blank, so the whole
        // window can move.
        shift_left(w);
    }
    return FillResult::pass_goes_on;
}

void ScrollWindow::scroll_through(std::int16_t width) {
    const auto w = static_cast<std::size_t>(width);
    for (;;) {
        // As many bytes as fit between the window's entry slot and the end
        // of the buffer, leaving room for the terminator after them; the
        // window moves to the front first when few do. The move carries the
        // terminator at index `width` too: the next step's entry slot is
        // that byte, and it must not be a byte left from an earlier pass
        // over the front.
        if (buffer_size - (start_ + w) < least_headroom) {
            std::memmove(buffer_.data(), window(), w + 1);
            start_ = 0;
        }
        const std::string_view ready = input_.take_ready(buffer_size - (start_ + w) - 1);
        if (!ready.empty()) {
            scroll_through_ready(ready, w);
            continue;
        }
        char& entry = window()[w - 1];
        if (!input_.read_byte(entry)) {
            break;
        }
        clean_byte(entry, pc_codes_);
        pace(settings_.delay_value);
        show_window(w);
        shift_left(w);
    }
}

void ScrollWindow::scroll_through_ready(std::string_view ready, std::size_t width) {
    if (pc_codes_) {
        clean_bytes<true>(window() + width - 1, ready);
    } else {
        clean_bytes<false>(window() + width - 1, ready);
    }
    // Frame i shows the window moved on by i, its entry slot holding byte i.
    const std::size_t steps = ready.size();
    const std::int16_t delay = settings_.delay_value;
    if (stream_ != nullptr) {
        stream_->windows(window(), steps, width, delay > 0 ? static_cast<std::size_t>(delay) : 0);
    } else {
        for (std::size_t i = 0; i < steps; ++i) {
            pace(delay);
            sink_.present(Frame::window_of(std::string_view(window() + i, width)));
        }
    }
    // After its last step the window is the last `width` - 1 bytes, and its
    // entry slot and index `width` are terminators.
    start_ += steps;
    window()[width - 1] = '\0';
    window()[width] = '\0';
}

void ScrollWindow::scroll_out(std::int16_t steps) {
    if (window()[0] == '\0') {
        return;
    }
    std::size_t length = std::strlen(window());
    for (std::int16_t i = 0; i < steps; ++i) {
        // An emptied window stays empty; its frames show only the blank.
        const std::size_t kept = length > 0 ? length - 1 : 0;
        pace(settings_.delay_value);
        show_window(length);
        pace(i);
        if (length > 0) {
            shift_left(kept);
        }
        length = kept;
    }
}

}  // namespace qel::marquee
