#include "marquee/scroll_window.h"

#include <cstring>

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

}  // namespace

void ScrollWindow::clean_byte(char& byte) {
    const auto value = static_cast<signed char>(byte);
    if (value < 0x20 && value != bel && value != esc) {
        byte = ' ';
    }
}

void ScrollWindow::pace(std::int16_t count) {
    for (std::int16_t i = 0; i < count; ++i) {
        sink_.present(Frame::pacing());
    }
}

void ScrollWindow::show_window(std::size_t length) {
    sink_.present(Frame::window_of(std::string_view(window_.data(), length)));
}

// Moves the `length` characters after the window's first one (and the
// terminator after them) one place to the left through the scratch buffer;
// the two copies cannot overlap.
void ScrollWindow::save_tail(std::size_t from, std::size_t length) {
    std::memcpy(shift_buffer_.data(), &window_[from], length + 1);
}

void ScrollWindow::restore_tail(std::size_t to, std::size_t length) {
    std::memcpy(&window_[to], shift_buffer_.data(), length + 1);
}

// Without repeat the run ends here; with repeat the pass goes on and finds
// the input exhausted at once.
FillResult ScrollWindow::end_of_input() const {
    return settings_.repeat_on != 0 ? FillResult::window_filled : FillResult::end_of_run;
}

FillResult ScrollWindow::fill_window(std::int16_t width) {
    std::memcpy(window_.data(), blank_template.data(), blank_template.size());
    window_[static_cast<std::size_t>(width)] = '\0';
    char& entry = window_[static_cast<std::size_t>(width - 1)];

    for (std::int16_t k = width; k > 1; --k) {
        if (!input_.read_byte(entry)) {
            if (settings_.stick_on == 0) {
                clean_byte(entry);
                scroll_out(width);
            }
            return end_of_input();
        }
        if (settings_.stick_on != 0 && is_line_end(entry)) {
            clean_byte(entry);
            scroll_out(static_cast<std::int16_t>(k - 1));
            return FillResult::line_at_rest;
        }
        if (settings_.input_is_device != 0 && is_line_end(entry)) {
            // A line typed at a terminal ends the text as the end of a file would.
            clean_byte(entry);
            scroll_out(width);
            return end_of_input();
        }
        clean_byte(entry);
        // Only the bytes read so far move; everything before them is blank.
        const auto first = static_cast<std::size_t>(k - 1);
        const auto read_so_far = static_cast<std::size_t>(width - k + 1);
        save_tail(first, read_so_far);
        pace(settings_.delay_value);
        show_window(static_cast<std::size_t>(width));
        restore_tail(first - 1, read_so_far);
    }
    return FillResult::window_filled;
}

int ScrollWindow::scroll_through(std::int16_t width) {
    char& entry = window_[static_cast<std::size_t>(width - 1)];
    const auto kept = static_cast<std::size_t>(width - 1);
    while (input_.read_byte(entry)) {
        clean_byte(entry);
        save_tail(1, kept);
        pace(settings_.delay_value);
        show_window(static_cast<std::size_t>(width));
        restore_tail(0, kept);
    }
    return 1;
}

void ScrollWindow::scroll_out(std::int16_t steps) {
    if (window_[0] == '\0') {
        return;
    }
    std::size_t length = std::strlen(window_.data());
    for (std::int16_t i = 0; i < steps; ++i) {
        // An emptied window stays empty; its frames show only the blank.
        const std::size_t kept = length > 0 ? length - 1 : 0;
        if (length > 0) {
            save_tail(1, kept);
        }
        pace(settings_.delay_value);
        show_window(length);
        pace(i);
        if (length > 0) {
            restore_tail(0, kept);
        }
        length = kept;
    }
}

}  // namespace qel::marquee
