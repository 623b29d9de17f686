#include "graphics/stage.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/program_exit.h"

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

void Stage::start_graphics() {
    if (settings_.width >= 39) {
        settings_.width = widest_window;
    }
    console_.set_break_checking();
    console_.install_break_handler([this] {
        if (!finishing_) {
            finish_graphics();
        }
    });

    if (layer_.register_driver() < 0) {
        fail("\nqel: No CGA\n", status_no_driver);
    }

    if (settings_.char_color > 11) {
        settings_.char_color = 5;
    }
    state_.cga_palette = static_cast<std::int16_t>(settings_.char_color / 3);
    settings_.char_color = static_cast<std::int16_t>(settings_.char_color % 3 + 1);

    int driver = cga_driver;
    int mode = state_.cga_palette;
    try {
        layer_.start(driver, mode, "");
    } catch (const std::bad_alloc&) {
        // No screen is up to keep the message on.
        fail(memory_message, status_no_memory);
    }
    if (const int code = layer_.last_result(); code != result::ok) {
        fail("\nqel:graphics error: " + layer_.message(code) + "\n", status_cannot_start);
    }

    layer_.set_background_color(settings_.back_color);

    state_.cell_width = static_cast<std::int16_t>(layer_.text_width("X"));
    state_.cell_height = static_cast<std::int16_t>(layer_.text_height("X") + 4);

    state_.blank_cell_size = layer_.image_size(0, 0, state_.cell_width + 2, state_.cell_height);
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
        finish_graphics();
        throw ProgramExit{status_no_memory};
    }
    // Nothing is drawn yet, so this is an empty cell in colour 0.
    layer_.capture_image(0, 0, state_.cell_width, state_.cell_height, state_.blank_cell);

    if (settings_.rows_down == 0) {
        draw_banner();
        state_.row_y = static_cast<std::int16_t>(banner_rows * state_.cell_height);
    } else {
        layer_.set_drawing_color(settings_.char_color);
        if (settings_.rows_down > last_row) {
            settings_.rows_down = last_row;
        }
        state_.row_y = static_cast<std::int16_t>((settings_.rows_down - 1) * state_.cell_height);
    }

    if (settings_.centre_on != 0) {
        state_.x_offset = static_cast<std::int16_t>((widest_window * state_.cell_width - settings_.width * state_.cell_width) / 2);
        settings_.centre_on = 0;
    } else {
        state_.x_offset = 0;
    }
}

void Stage::draw_banner() {
    layer_.set_drawing_color(settings_.char_color);
    layer_.set_text_justification(HorizontalJustify::centre, VerticalJustify::top);
    layer_.set_text_style(built_in_font, horizontal, 2);
    layer_.move_to(160, 8);
    layer_.draw_text(banner_title);
    layer_.set_user_char_scale(1, 1, 1, 1);
    layer_.set_text_style(built_in_font, horizontal, 1);
    layer_.move_to(160, 28);
    layer_.draw_text(banner_version);
    layer_.move_to(160, 50);
    layer_.draw_text(banner_credit);
    // The frames are drawn with each character's top left at its point.
    layer_.set_text_justification(HorizontalJustify::left, VerticalJustify::top);
    console_.move_cursor(1, 10);
}

void Stage::finish_graphics() {
    finishing_ = true;
    if (settings_.stick_on != 0 && !settings_.input_is_stdin) {
        // The key is left pending. Where no key can ever come the wait ends
        // as if one had.
        while (!console_.key_pending() && console_.keys_can_come()) {
            console_.wait_ms(key_wait_poll_ms);
        }
    } else if (settings_.repeat_on == 0) {
        console_.wait_ms(closing_pause_ms);
    }
    layer_.close();
}

void Stage::fail(std::string_view message, int status) {
    write_message_(message);
    throw ProgramExit{status};
}

void Stage::draw_graphics_frame(const marquee::Frame& frame) {
    if (frame.kind == marquee::FrameKind::line_advance) {
        line_advance();
        return;
    }
    if (frame.text.empty()) {
        // A pacing frame (and the frame of an empty window, which draws
        // nothing) is one poll and nothing else.
        console_.key_pending();
        return;
    }

    // The window frame: its text, then a blank that erases the cell right of
    // it. Every cell is erased by the blank cell and redrawn, changed or not.
    for (std::size_t j = 0; j < frame.text.size(); ++j) {
        draw_cell(j, frame.text.substr(j, 1));
    }
    draw_cell(frame.text.size(), " ");

    const std::int16_t delay = settings_.delay_value;
    if (delay == 0) {
        console_.key_pending();
    }
    // A delay below -1 would wrap to a pause of over a minute; it waits 0 ms.
    console_.wait_ms(delay < 0 ? 0U : static_cast<unsigned>(delay) + 1U);
}

void Stage::draw_cell(std::size_t index, std::string_view glyph) {
    const int x = static_cast<int>(index) * state_.cell_width + state_.x_offset;
    layer_.put_image(x, state_.row_y, state_.blank_cell, copy_put);
    layer_.draw_text_at(x, state_.row_y, glyph);
}

void Stage::line_advance() {
    state_.row_y = static_cast<std::int16_t>(state_.row_y + state_.cell_height);
    if (last_row * state_.cell_height < state_.row_y) {
        state_.row_y = 0;
        layer_.clear_screen();
    }
}

}  // namespace qel::graphics
