#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/terminal_sequences.h"
#include "textscreen/text_screen.h"

namespace qel::textscreen {

// How attributes and glyphs look on the terminal.
struct RenderStyle {
    // The terminal takes UTF-8: PC glyphs are sent as such, else as '?'.
    bool utf8 = true;
    // The PC background (0-7) that the terminal's own background stands for.
    std::uint8_t start_background = 0;
    // Its foreground (bits 0-3) is shown as the terminal's own foreground.
    std::uint8_t normal_attribute = 0x07;
    // The terminal's width, when it is narrower than the screen: the cells
    // past its edge are not drawn, so nothing wraps. 0: as wide as the screen.
    int terminal_columns = 0;
    // The terminal's own sequences; null: xterm's.
    const terminal::TerminalSequences* sequences = nullptr;
};

// Mirrors a TextScreen onto a VT terminal. It remembers what the terminal
// shows and sends only the difference: the glyphs of changed cells, the
// cursor moves between them (the shortest that does it), the SGR colours
// they need, bells, and a real scroll for each move of the whole screen up.
// It never clears the screen; cells the model does not know are left as the
// terminal shows them. It follows one screen: between two renders it looks
// only at the rows the screen says have changed (every row after a scroll).
class ScreenRenderer {
public:
    // `cursor_column`, `cursor_row`: where the terminal's cursor stands, on
    // the screen, 1-based; 0 when not known.
    ScreenRenderer(const TextScreen& screen, RenderStyle style, int cursor_column, int cursor_row);

    // Appends to `out` what brings the terminal to show `screen`, cursor
    // included. Nothing when the terminal already shows it.
    void render(const TextScreen& screen, std::string& out);
    // Appends what puts the terminal's own colours back in force, if needed.
    void restore_colours(std::string& out);
    // The terminal was in other hands (the job was stopped): its cursor, its
    // colours and what it shows are no longer known, so the next render
    // places the cursor absolutely, sets the colours and draws every cell.
    void forget_terminal();
    // The terminal now has `columns` and `rows`: nothing is drawn past
    // them, and what it shows is no longer known.
    void fit_terminal(int columns, int rows);

private:
    // An attribute as the terminal shows it: -1 stands for the terminal's
    // default colour.
    struct Sgr {
        int foreground = -1;
        int background = -1;
        bool blink = false;
        friend bool operator==(const Sgr&, const Sgr&) = default;
    };

    Sgr sgr_of(std::uint8_t attribute) const;
    bool looks_alike(const Cell& a, const Cell& b) const;
    std::size_t index(int column, int row) const {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(column - 1);
    }

    void scroll_up(int rows, std::string& out);
    void draw_row(const TextScreen& screen, int row, std::string& out);
    void draw_cell(const Cell& cell, int column, int row, std::string& out);
    void set_sgr(const Sgr& sgr, std::string& out);
    std::string cursor_move(int column, int row) const;
    void move_cursor(int column, int row, std::string& out);

    RenderStyle style_{};
    const terminal::TerminalSequences* sequences_ = nullptr;
    int width_ = 80;
    int height_ = 25;
    int drawn_width_ = 80;   // the columns that are on the terminal
    int drawn_height_ = 25;  // and its rows
    std::vector<Cell> shown_;  // what the terminal shows, as far as it is known
    int cursor_column_ = 0;    // the terminal's cursor; 0: not known
    int cursor_row_ = 0;
    std::optional<Sgr> sgr_;  // the terminal's SGR state; empty: not known
    std::uint64_t bells_seen_ = 0;
    std::uint64_t scrolls_seen_ = 0;
    std::uint64_t changes_seen_ = 0;  // the screen's change count at the last render
};

}  // namespace qel::textscreen
