#include "driver/run_loop.h"

namespace qel::driver {

using marquee::FillResult;
using screens::ScreenEvent;

RunLoop::RunLoop(const Settings& settings, marquee::InputStream& input, screens::Screen& screen,
                 const terminal::TextState& saved_state)
    : settings_(settings),
      screen_(screen),
      console_(screen.console()),
      display_(*this),
      input_(*this, input),
      saved_state_(saved_state),
      width_(screen.window_width(settings.width)),
      window_(settings, input_, display_) {}

void RunLoop::WatchedDisplay::present(const marquee::Frame& frame) {
    loop_.end_if_reported();
    display_.present(frame);
}

void RunLoop::WatchedDisplay::line_advance() {
    loop_.end_if_reported();
    display_.line_advance();
}

bool RunLoop::WatchedInput::read_byte(char& byte) {
    const bool read = input_.read_byte(byte);
    loop_.end_if_reported();
    return read;
}

std::string_view RunLoop::WatchedInput::take_ready(std::size_t most) {
    loop_.end_if_reported();
    return input_.take_ready(most);
}

void RunLoop::end_if_reported() const {
    if (const ScreenEvent event = screen_.event(); event != ScreenEvent::nothing) {
        throw Ended{event};
    }
}

bool RunLoop::key_pending() {
    const bool pending = console_.key_pending();
    end_if_reported();
    return pending;
}

int RunLoop::run() {
    try {
        if (settings_.stick_on != 0) {
            stick_run();
        } else {
            continuous_run();
        }
        // The end of the run may find the output failed (its last flush) or
        // the display gone (during the closing wait).
        end_if_reported();
    } catch (const Ended& ended) {
        return end_by(ended.event);
    }
    return input_.read_error() != 0 ? status_read_error : 0;
}

int RunLoop::end_by(ScreenEvent event) {
    switch (event) {
        case ScreenEvent::break_requested: {
            // The screen takes its leave as at the end of a run (the
            // graphics screen's closing wait); what ends that wait early
            // (a closed window, a lost display) gives the status.
            display_.finish();
            const ScreenEvent after = screen_.event();
            return after == ScreenEvent::break_requested ? 0 : end_by(after);
        }
        case ScreenEvent::window_closed:
            return 0;
        case ScreenEvent::display_lost:
            return status_display_lost;
        case ScreenEvent::write_failed:
            return status_write_error;
        case ScreenEvent::nothing:
            break;
    }
    return 0;
}

void RunLoop::continuous_run() {
    std::int16_t passes_left = settings_.repeat_count;  // 0: no count
    bool repeat = settings_.repeat_on != 0;
    for (;;) {
        if (window_.fill_window(width_) == FillResult::end_of_run) {
            end_of_input();
            return;
        }
        window_.scroll_through(width_);
        window_.scroll_out(width_);

        if (input_.read_error() != 0) {
            end_of_input();  // the text ended at the failed read; nothing more can come
            return;
        }
        if (passes_left == 1) {
            repeat = false;
        }
        if (!repeat) {
            break;
        }
        if (passes_left != 0) {
            --passes_left;
        }
        // A key pressed during a pass ends the run once that pass is over;
        // the key stays pending for the shut-down to discard.
        if (key_pending()) {
            break;
        }
        input_.rewind();
    }
    shut_down();
}
std::size_t RunLoop::discard_line() {
    std::size_t taken = 0;
    char byte = 0;
    while (input_.read_byte(byte)) {
        ++taken;
        if (byte == '\n') {  // a text stream has no carriage returns
            break;
        }
    }
    return taken;
}

void RunLoop::stick_run() {
    const std::int16_t width = width_;
    if (width < 2) {
        // A one-character window has no room for a line to slide in: each
        // line is skipped and followed by its line advance, and the run ends
        // when the input has no line left, instead of advancing for ever.
        while (discard_line() > 0) {
            display_.line_advance();
        }
        end_of_input();
        return;
    }
    for (;;) {
        const FillResult result = window_.fill_window(width);
        if (result == FillResult::end_of_run) {
            end_of_input();
            return;
        }
        if (result == FillResult::pass_goes_on) {
            // The window filled before the line's end: the rest of it is dropped.
            discard_line();
        }
        display_.line_advance();
    }
}

void RunLoop::shut_down() {
    while (console_.key_pending()) {
        console_.read_key();
    }
    display_.finish();
    console_.reset_text_mode();
    console_.move_cursor(saved_state_.cursor_column, saved_state_.cursor_row);
}

void RunLoop::end_of_input() {
    display_.finish();
    console_.reset_text_mode();
}

}  // namespace qel::driver
