#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "terminal/console.h"

namespace qel::textscreen {

// A terminal's size in character cells.
struct TerminalSize {
    int columns = 80;
    int rows = 25;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The console with the PC text-screen services the centred window is built
// on: a text window, colours, character output and block moves. Positions
// are 1-based; windows and blocks take screen positions, the cursor is
// relative to the window.
class TextConsole : public terminal::Console {
public:
    virtual void set_text_window(int left, int top, int right, int bottom) = 0;
    virtual void set_text_color(int color) = 0;
    virtual void write_char(std::uint8_t character) = 0;
    virtual int get_cursor_row() = 0;
    virtual void copy_screen_block(int left, int top, int right, int bottom, int to_left, int to_top) = 0;
    virtual void delete_window_line() = 0;
    // Shows every change made so far on the terminal.
    virtual void present() = 0;
    // What the terminal shows is no longer known (it has been in other
    // hands): the next present() draws everything anew.
    virtual void forget_terminal() = 0;
    // What is drawn from now on stays within `size`, the terminal's new
    // size, though the screen keeps its own.
    virtual void clip_to_terminal(const TerminalSize& /*size*/) {}
    // A new, empty screen of `columns` by `size.rows` (at least as wide as
    // the terminal of `size`), on which nothing of what the terminal shows
    // is known; its attribute stays. What was drawn on the old one and not
    // shown yet is shown first, on the terminal as it was, unless it is
    // `dropped` (drawn while the terminal was not the job's); its time is
    // paid either way.
    virtual void replace_screen(int /*columns*/, const TerminalSize& /*size*/, bool /*dropped*/ = false) {}
};

// Where the text screen's bytes go, and the time they take: the terminal in the
// program, a recorder in tests.
class TextScreenLink {
public:
    virtual ~TextScreenLink() = default;
    // Sends `bytes` (maybe none) and lets the time of `character_times`
    // characters at the line's speed pass.
    virtual void send(std::string_view bytes, std::uint64_t character_times) = 0;
};

}  // namespace qel::textscreen
