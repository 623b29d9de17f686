#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

#include "common/settings.h"
#include "graphics/canvas.h"
#include "graphics/graphics_console.h"
#include "marquee/display.h"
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

// What the stage fitted to the screen when it started.
struct Fitted {
    std::int16_t width = 0;           // 38 at most
    std::int16_t cga_palette = 0;     // the graphics mode
    std::int16_t drawing_color = 0;   // 1-3 (as its two low bits count)
    std::int16_t rows_down = 0;       // 16 at most, 0 when none was given
    std::int16_t row_y = 0;           // top pixel row of the first marquee row
    std::int16_t x_offset = 0;        // left pixel column of its first cell
};

// The screen could not be used: its message has been written, and the run
// ends with `status`.
struct StartFailure {
    int status = 0;
};

// Set up at the start, read by the frame drawing, which also moves row_y.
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
// time, and takes it down again. It reads the settings and never changes
// them.
class Stage {
public:
    // `paced_by_run`: the run paces the steps by a rate of its own, and a
    // window frame then waits nothing here.
    Stage(const Settings& settings, Canvas& canvas, GraphicsConsole& console, MessageWriter write_message,
          bool paced_by_run = false)
        : settings_(settings),
          canvas_(canvas),
          console_(console),
          write_message_(std::move(write_message)),
          paced_by_run_(paced_by_run) {}

    // Fits the settings to the screen, starts graphics, measures the cell,
    // captures the blank cell, draws the banner or sets the colour and
    // places the marquee row; what it fitted, or why the screen cannot be
    // used (its message written, and after a lack of memory with the
    // screen up, its closing wait made).
    std::variant<Fitted, StartFailure> start_graphics();
    // By how the run ended: waits for a key (a stick run reading a file),
    // goes on at once (a repeated run that a key ended, a closed window, a
    // lost display) or pauses 2 seconds (every other end, the last pass of a
    // counted repeat and a break included), then closes graphics. Only the
    // first call does anything: a break during the closing wait does not
    // start it again.
    void finish_graphics(marquee::RunEnd end);
    // One frame of the marquee.
    void draw_graphics_frame(const marquee::Frame& frame);

    const GraphicsState& state() const { return state_; }

private:
    // How the screen is left: after a key, after the 2-second pause, or at once.
    enum class Closing { key_wait, pause, at_once };
    // The closing for a run that ended so.
    Closing closing_for(marquee::RunEnd end) const;
    // Makes the closing wait and closes graphics; from then on finishing
    // does nothing.
    void close(Closing closing);
    void draw_banner(int color);
    void line_advance();
    // Erases cell `index` of the marquee row with the blank cell and draws `glyph` in it.
    void draw_cell(std::size_t index, std::string_view glyph);

    const Settings& settings_;
    Canvas& canvas_;
    GraphicsConsole& console_;
    MessageWriter write_message_;
    GraphicsState state_;
    bool finishing_ = false;
    bool paced_by_run_ = false;
};

}  // namespace qel::graphics
