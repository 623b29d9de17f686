#include "driver/run_loop.h"

namespace qel::driver {

using marquee::FillResult;

void RunLoop::run() {
    if (settings_.stick_on != 0) {
        stick_run();
    } else {
        continuous_run();
    }
}

void RunLoop::continuous_run() {
    const std::int16_t width = settings_.width;
    for (;;) {
        if (window_.fill_window(width) == FillResult::end_of_run) {
            end_of_input();
            return;
        }
        window_.scroll_through(width);
        window_.scroll_out(width);

        if (settings_.repeat_count == 1) {
            settings_.repeat_on = 0;
        }
        if (settings_.repeat_on == 0) {
            break;
        }
        if (settings_.repeat_count != 0) {
            --settings_.repeat_count;
        }
        // A key pressed during a pass ends the run once that pass is over;
        // the key stays pending for the shut-down to discard.
        if (console_.key_pending()) {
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
    const std::int16_t width = settings_.width;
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
        if (result == FillResult::window_filled) {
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
    console_.reset_text_mode(saved_state_.video_mode);
    console_.move_cursor(saved_state_.cursor_column, saved_state_.cursor_row);
}

void RunLoop::end_of_input() {
    display_.finish();
    console_.reset_text_mode(saved_state_.video_mode);
}

}  // namespace qel::driver
