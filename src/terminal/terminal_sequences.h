#pragma once

#include <string>
#include <string_view>

// The control sequences qel sends a terminal outside the centred window's
// drawing (which the screen renderer makes): questions, the cursor, and
// what undoes qel's changes.
namespace qel::terminal::sequences {

inline constexpr std::string_view hide_cursor = "\x1b[?25l";
// Normal colours and a visible cursor: how the terminal is left.
inline constexpr std::string_view show_cursor = "\x1b[0m\x1b[?25h";
// The terminal keeps the cursor's place, and later goes back to it, itself.
inline constexpr std::string_view save_cursor = "\x1b" "7";
inline constexpr std::string_view restore_cursor = "\x1b" "8";
// A line longer than the terminal is cut at its edge instead of wrapping.
inline constexpr std::string_view autowrap_off = "\x1b[?7l";
inline constexpr std::string_view autowrap_on = "\x1b[?7h";
// Asks where the cursor is; the answer is ESC [ row ; column R.
inline constexpr std::string_view ask_cursor_position = "\x1b[6n";
// Asks for the background colour (OSC 11); the answer is OSC 11 ; rgb:... ST.
inline constexpr std::string_view ask_background_colour = "\x1b]11;?\x1b\\";

// Places the cursor at a 1-based column and row of the screen.
inline std::string cursor_to(int column, int row) {
    return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

}  // namespace qel::terminal::sequences
