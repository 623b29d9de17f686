#include "graphics/window_console.h"

#include <algorithm>

#include "common/program_exit.h"

namespace qel::graphics {

void WindowConsole::show() {
    const auto start = clock_.now();
    presenter_.present(framebuffer_);
    shown_version_ = framebuffer_.version();
    ever_shown_ = true;
    last_shown_ = clock_.now();
    present_interval_ = std::max<std::chrono::nanoseconds>(refresh_interval, 10 * (last_shown_ - start));
}

void WindowConsole::show_now() {
    if (presenter_.is_open() && drawing_unshown()) {
        show();
    }
}

void WindowConsole::service() {
    if (presenter_.is_open()) {
        if (drawing_unshown() && refresh_due()) {
            show();
        }
        const auto now = clock_.now();
        WindowInput input;
        if (!ever_polled_ || now - last_polled_ >= event_interval) {
            presenter_.poll(input);
            ever_polled_ = true;
            last_polled_ = now;
        }
        window_keys_.insert(window_keys_.end(), input.keys.begin(), input.keys.end());
        if (input.closed) {
            // Nothing is left to wait in front of: the run ends here.
            throw ProgramExit{0};
        }
        window_break_ = window_break_ || input.break_pressed;
    }
    const bool terminal_break = options_.breaks.break_requested != nullptr && options_.breaks.break_requested();
    if ((window_break_ || terminal_break) && break_handler_ && !in_break_handler_) {
        in_break_handler_ = true;
        break_handler_();
        throw ProgramExit{0};
    }
}

bool WindowConsole::key_pending() {
    service();
    return !window_keys_.empty() || terminal_.key_pending();
}

int WindowConsole::read_key() {
    if (!window_keys_.empty()) {
        const char key = window_keys_.front();
        window_keys_.pop_front();
        return static_cast<unsigned char>(key);
    }
    return terminal_.read_key();
}

void WindowConsole::move_cursor(int column, int row) {
    // While the window is up the text cursor belongs to the graphics screen,
    // which shows none; the terminal's cursor stays where the user left it.
    if (!presenter_.is_open()) {
        terminal_.move_cursor(column, row);
    }
}

void WindowConsole::wait_ms(unsigned milliseconds) {
    const auto deadline = clock_.now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        service();
        const auto now = clock_.now();
        if (now >= deadline) {
            return;
        }
        auto wake = std::min(deadline, now + wait_slice);
        if (drawing_unshown() && presenter_.is_open() && ever_shown_) {
            wake = std::min(wake, last_shown_ + present_interval_);
        }
        clock_.sleep_until(wake);
    }
}

void WindowConsole::set_break_checking() {
    if (options_.breaks.catch_breaks != nullptr) {
        options_.breaks.catch_breaks();
    }
}

bool WindowConsole::keys_can_come() {
    return options_.terminal_has_keys || (presenter_.is_open() && presenter_.takes_keys());
}

}  // namespace qel::graphics
