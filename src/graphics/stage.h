#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/settings.h"
#include "graphics/graphics_console.h"
#include "graphics/graphics_layer.h"
#include "marquee/frame.h"

namespace qel::graphics {

// Writes a message on standard output.
using MessageWriter = std::function<void(std::string_view)>;

// Exit statuses of the three ways the graphics screen can fail to start.
inline constexpr int status_no_driver = 6;
inline constexpr int status_cannot_start = 7;
inline constexpr int status_no_memory = -5;

inline constexpr std::string_view banner_title = "QEL:";
inline constexpr std::string_view banner_version = "Version 2.1.0";
inline constexpr std::string_view banner_credit = "A moving sign for text files";

// Set up by start_graphics, read by the frame drawing, which also moves row_y.
struct GraphicsState {
    std::int16_t cga_palette = 0;
    std::int16_t cell_width = 0;
    std::int16_t cell_height = 0;
    std::uint16_t blank_cell_size = 0;
    std::vector<std::uint8_t> blank_cell;  // the image of an empty cell, one pixel larger each way
    std::int16_t row_y = 0;                // top pixel row of the marquee row
    std::int16_t x_offset = 0;             // left pixel column of its first cell
};

// The graphics screen: takes it up, draws the moving line on it a cell at a
// time, and takes it down again.
class Stage {
public:
    Stage(Settings& settings, GraphicsLayer& layer, GraphicsConsole& console, MessageWriter write_message)
        : settings_(settings), layer_(layer), console_(console), write_message_(std::move(write_message)) {}

    // Fits the settings to the screen, starts graphics, measures the cell,
    // captures the blank cell, draws the banner or sets the colour and
    // places the marquee row. Throws ProgramExit with status 6, 7 or -5
    // when the screen cannot be used.
    void start_graphics();
    // By the settings: waits for a key, pauses 2 seconds or goes on at once,
    // then closes graphics.
    void finish_graphics();
    // One frame of the marquee.
    void draw_graphics_frame(const marquee::Frame& frame);

    const GraphicsState& state() const { return state_; }

private:
    void draw_banner();
    [[noreturn]] void fail(std::string_view message, int status);
    void line_advance();
    // Erases cell `index` of the marquee row with the blank cell and draws `glyph` in it.
    void draw_cell(std::size_t index, std::string_view glyph);

    Settings& settings_;
    GraphicsLayer& layer_;
    GraphicsConsole& console_;
    MessageWriter write_message_;
    GraphicsState state_;
    bool finishing_ = false;
};

}  // namespace qel::graphics
