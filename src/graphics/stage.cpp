#include "graphics/stage.h"

#include <new>
#include <string>

namespace qel::graphics {
namespace {

constexpr std::int16_t widest_window = 38;
constexpr std::int16_t last_row = 16;
constexpr std::int16_t banner_rows = 6;
constexpr unsigned closing_pause_ms = 2000;
constexpr unsigned memory_message_seconds = 5;
constexpr std::string_view memory_message = "\nqel:Memory allocation error\n";
// How often the closing wait looks for a key.
constexpr unsigned key_wait_poll_ms = 10;

}  // namespace

std::variant<Fitted, StartFailure> Stage::start_graphics() {
    Fitted fitted;
    fitted.width = settings_.width >= 39 ? widest_window : settings_.width;
    console_.set_break_checking();

    if (!canvas_.backend_available()) {
        write_message_("\nqel: No CGA\n");
        return StartFailure{status_no_driver};
    }

    const std::int16_t color = settings_.char_color > 11 ? std::int16_t{5} : settings_.char_color;
    fitted.cga_palette = static_cast<std::int16_t>(color / 3);
    fitted.drawing_color = static_cast<std::int16_t>(color % 3 + 1);
    state_.cga_palette = fitted.cga_palette;

    int code = result::ok;
    try {
        code = canvas_.start(fitted.cga_palette);
    } catch (const std::bad_alloc&) {
        // No screen is up to keep the message on.
        write_message_(memory_message);
        return StartFailure{status_no_memory};
    }
    if (code != result::ok) {
        write_message_("\nqel:graphics error: " + canvas_.message(code) + "\n");
        return StartFailure{status_cannot_start};
    }

    canvas_.set_background_color(settings_.back_color);

    state_.cell_width = static_cast<std::int16_t>(canvas_.text_width("X"));
    state_.cell_height = static_cast<std::int16_t>(canvas_.text_height() + 4);

    state_.blank_cell_size = canvas_.image_size(0, 0, state_.cell_width + 2, state_.cell_height);
    bool have_block = false;
    if (state_.blank_cell_size != 0xFFFF) {
        try {
            state_.blank_cell.assign(state_.blank_cell_size, 0);
            have_block = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!have_block) {
        // The screen stays up while the message is read.
        write_message_(memory_message);
        console_.wait_seconds(memory_message_seconds);
        // Then the screen closes as at the end of a run that met the end of
        // its text.
        close(closing_for(marquee::RunEnd::input_ended));
        return StartFailure{status_no_memory};
    }
    // Nothing is drawn yet, so this is an empty cell in colour 0.
    canvas_.capture_image(0, 0, state_.cell_width, state_.cell_height, state_.blank_cell);

    fitted.rows_down = settings_.rows_down > last_row ? last_row : settings_.rows_down;
    if (fitted.rows_down == 0) {
        draw_banner(fitted.drawing_color);
        state_.row_y = static_cast<std::int16_t>(banner_rows * state_.cell_height);
    } else {
        canvas_.set_drawing_color(fitted.drawing_color);
        state_.row_y = static_cast<std::int16_t>((fitted.rows_down - 1) * state_.cell_height);
    }

    state_.x_offset = settings_.centre_on != 0
                          ? static_cast<std::int16_t>(
                                (widest_window * state_.cell_width - fitted.width * state_.cell_width) / 2)
                          : std::int16_t{0};
    fitted.row_y = state_.row_y;
    fitted.x_offset = state_.x_offset;
    return fitted;
}

void Stage::draw_banner(int color) {
    canvas_.set_drawing_color(color);
    canvas_.draw_text(160, 8, banner_title, 2, Justify::centre);
    canvas_.draw_text(160, 28, banner_version, 1, Justify::centre);
    canvas_.draw_text(160, 50, banner_credit, 1, Justify::centre);
    console_.move_cursor(1, 10);
}

Stage::Closing Stage::closing_for(marquee::RunEnd end) const {
    using marquee::RunEnd;
    switch (end) {
        case RunEnd::window_closed:
        case RunEnd::graphics_lost:
            return Closing::at_once;  // nothing is left to wait on
        case RunEnd::key_after_pass:
            return Closing::at_once;  // the key asked for the end
        case RunEnd::input_ended:
        case RunEnd::count_used_up:
        case RunEnd::break_requested:
        case RunEnd::write_failed:
        case RunEnd::read_failed:
            break;
    }
    // A stick run reading a file keeps its last lines up until a key; its
    // keys are not the text's.
    const bool stick_from_file = settings_.stick_on != 0 && !settings_.input_is_stdin;
    return stick_from_file ? Closing::key_wait : Closing::pause;
}

void Stage::finish_graphics(marquee::RunEnd end) {
    if (!finishing_) {
        close(closing_for(end));
    }
}

void Stage::close(Closing closing) {
    finishing_ = true;
    switch (closing) {
        case Closing::key_wait:
            // The key is left pending. Where no key can ever come the wait
            // ends as if one had, and so it does when the window has
            // something to say.
            while (!console_.key_pending() && console_.keys_can_come() &&
                   console_.pending_event() == WindowEvent::none) {
                console_.wait_ms(key_wait_poll_ms);
            }
            break;
        case Closing::pause:
            console_.wait_ms(closing_pause_ms);
            break;
        case Closing::at_once:
            break;
    }
    canvas_.close();
}

void Stage::draw_graphics_frame(const marquee::Frame& frame) {
    if (frame.kind == marquee::FrameKind::line_advance) {
        line_advance();
        return;
    }
    if (frame.text.empty()) {
        // A pacing frame (and the frame of an empty window, which draws
        // nothing) is one look at the window and nothing else.
        console_.service();
        return;
    }

    // The window frame: its text, then a blank that erases the cell right of
    // it. Every cell is erased by the blank cell and redrawn, changed or not.
    for (std::size_t j = 0; j < frame.text.size(); ++j) {
        draw_cell(j, frame.text.substr(j, 1));
    }
    draw_cell(frame.text.size(), " ");

    const std::int16_t delay = settings_.delay_value;
    if (paced_by_run_) {
        console_.service();
        return;
    }
    if (delay == 0) {
        console_.service();
    }
    // A delay below -1 would wrap to a pause of over a minute; it waits 0 ms.
    console_.pace_ms(delay < 0 ? 0U : static_cast<unsigned>(delay) + 1U);
}

void Stage::draw_cell(std::size_t index, std::string_view glyph) {
    const int x = static_cast<int>(index) * state_.cell_width + state_.x_offset;
    canvas_.put_image(x, state_.row_y, state_.blank_cell);
    canvas_.draw_text(x, state_.row_y, glyph);
}

void Stage::line_advance() {
    state_.row_y = static_cast<std::int16_t>(state_.row_y + state_.cell_height);
    if (last_row * state_.cell_height < state_.row_y) {
        state_.row_y = 0;
        canvas_.clear_screen();
    }
}

}  // namespace qel::graphics
