#include "graphics/window_console.h"

#include <algorithm>

namespace qel::graphics {

void WindowConsole::show() {
    const auto start = clock_.now();
    if (!presenter_.present(framebuffer_)) {
        note(WindowEvent::graphics_lost);
    }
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

void WindowConsole::note(WindowEvent event) {
    // A lost display outweighs everything; otherwise the first event stands.
    if (event_ == WindowEvent::none || event == WindowEvent::graphics_lost) {
        event_ = event;
    }
}

WindowEvent WindowConsole::service() {
    if (presenter_.is_open()) {
        if (drawing_unshown() && refresh_due()) {
            show();
        }
        const auto now = clock_.now();
        // A window that wakes the sleep for its events is read when it has
        // them; every read of one that has none fails and costs a round of
        // system calls.
        const auto interval = presenter_.wakes_for_events() ? unprompted_event_interval : event_interval;
        if (events_waiting_ || !ever_polled_ || now - last_polled_ >= interval) {
            WindowInput input;
            presenter_.poll(input);
            events_waiting_ = false;
            ever_polled_ = true;
            last_polled_ = now;
            window_keys_.insert(window_keys_.end(), input.keys.begin(), input.keys.end());
            if (input.graphics_lost) {
                note(WindowEvent::graphics_lost);
            } else if (input.closed) {
                note(WindowEvent::closed);
            }
            window_break_ = window_break_ || input.break_pressed;
        }
    }
    // Asking keeps a recorded break alive while the run acts on it.
    const bool terminal_break = options_.breaks.break_requested != nullptr && options_.breaks.break_requested();
    if ((window_break_ || terminal_break) && !break_taken_) {
        note(WindowEvent::break_pressed);
    }
    return event_;
}

WindowEvent WindowConsole::take_event() {
    const WindowEvent event = event_;
    event_ = WindowEvent::none;
    if (event == WindowEvent::break_pressed) {
        break_taken_ = true;
    }
    return event;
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

void WindowConsole::wait_ms(unsigned milliseconds) { wait_until(clock_.now() + std::chrono::milliseconds(milliseconds)); }

void WindowConsole::pace_ms(unsigned milliseconds) {
    const auto now = clock_.now();
    const auto step = std::chrono::milliseconds(milliseconds);
    step_deadline_ = paced_ && now - step_deadline_ <= resync_after ? step_deadline_ + step : now + step;
    paced_ = true;
    wait_until(step_deadline_);
}

void WindowConsole::wait_until(terminal::Clock::TimePoint deadline) {
    const int wake_fd = options_.breaks.wake_descriptor != nullptr ? options_.breaks.wake_descriptor() : -1;
    for (;;) {
        if (service() != WindowEvent::none) {
            return;
        }
        const auto now = clock_.now();
        if (now >= deadline) {
            return;
        }
        auto wake = deadline;
        // A window that cannot wake the sleep, and a break being acted on
        // (which must be asked after to stay alive), are looked at in slices.
        if (!presenter_.is_open() || !presenter_.wakes_for_events() || break_taken_) {
            wake = std::min(wake, now + wait_slice);
        }
        // A drawing not shown yet is shown once its refresh is due; where
        // the wait ends soon after that (steps shorter than the refresh
        // interval), it is shown as the wait ends, so that a step wakes
        // once, not twice, and every picture moves by as many steps.
        if (drawing_unshown() && presenter_.is_open() && ever_shown_ &&
            deadline - (last_shown_ + present_interval_) > refresh_interval) {
            wake = std::min(wake, last_shown_ + present_interval_);
        }
        if (presenter_.is_open()) {
            events_waiting_ = presenter_.sleep_until(clock_, wake, wake_fd);
        } else {
            clock_.sleep_until(wake);
        }
        // Once a break is being acted on, its wake-ups would only keep
        // waking the sleep.
        if (break_taken_ && options_.breaks.drain_wakes != nullptr) {
            options_.breaks.drain_wakes();
        }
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
