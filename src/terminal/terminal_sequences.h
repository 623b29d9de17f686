#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The control sequences qel sends a terminal: the cursor's moves, colours,
// and the changes qel makes while it draws and undoes at the end. Each
// terminal has its own (terminfo_sequences.h reads them from the terminal
// database); xterm's serve where the database knows nothing of the terminal.
namespace qel::terminal {

namespace questions {

// Asks where the cursor is; the answer is ESC [ row ; column R.
inline constexpr std::string_view ask_cursor_position = "\x1b[6n";
// Asks for the background colour (OSC 11); the answer is OSC 11 ; rgb:... ST.
inline constexpr std::string_view ask_background_colour = "\x1b]11;?\x1b\\";

}  // namespace questions

// No sequence qel sends is longer. Every terminal's own strings are far
// shorter (the longest of those qel uses in the database here, a cnorm or
// the attributes of a 256-colour terminal, have under 40 bytes); a terminal's string that is longer (a crafted or
// broken entry) is not its to send: the built-in one goes in its place,
// never a part of it. The terminal session keeps the bytes that undo the
// screen changes in room of a fixed size for the signal handlers, which
// this bound lets it size.
inline constexpr std::size_t longest_sequence = 128;

// The sequences of one terminal. Each method's result is one sequence of at
// most longest_sequence bytes.
class TerminalSequences {
public:
    virtual ~TerminalSequences() = default;

    // The cursor to a 1-based column and row of the screen.
    virtual std::string cursor_to(int column, int row) const = 0;
    // The cursor to a column of its row; empty when the terminal has no
    // such move (cursor_to does it then).
    virtual std::string column_to(int column) const = 0;
    // The cursor `columns` to the right, or to the left, on its row; empty
    // when the terminal has no such move.
    virtual std::string cursor_right(int columns) const = 0;
    virtual std::string cursor_left(int columns) const = 0;
    // Normal attributes, then blinking and the PC colours (0-15, -1: the
    // terminal's own) as far as the terminal shows them.
    virtual std::string attributes(int foreground, int background, bool blink) const = 0;

    virtual std::string hide_cursor() const = 0;
    // A visible cursor (the attributes stay as they are).
    virtual std::string show_cursor() const = 0;
    // Normal attributes: no colour, no blink.
    virtual std::string normal_attributes() const = 0;
    // The terminal keeps the cursor's place, and later goes back to it, itself.
    virtual std::string save_cursor() const = 0;
    virtual std::string restore_cursor() const = 0;
    // A line longer than the terminal is cut at its edge instead of wrapping.
    virtual std::string autowrap_off() const = 0;
    virtual std::string autowrap_on() const = 0;
    // Blanks the cursor's row from the cursor to the right edge.
    virtual std::string clear_to_line_end() const = 0;

    // Asks where the cursor is (the answer is ESC [ row ; column R); empty
    // when the terminal is not known to answer.
    virtual std::string ask_cursor_position() const = 0;
    // The terminal is one of those that may answer the question about its
    // background colour (OSC 11), which an older one could show as text.
    virtual bool may_tell_background() const = 0;
};

// An xterm's sequences (ECMA-48 and DEC private modes), which nearly every
// terminal emulator takes.
class XtermSequences final : public TerminalSequences {
public:
    std::string cursor_to(int column, int row) const override;
    std::string column_to(int column) const override;
    std::string cursor_right(int columns) const override;
    std::string cursor_left(int columns) const override;
    std::string attributes(int foreground, int background, bool blink) const override;
    std::string hide_cursor() const override { return "\x1b[?25l"; }
    std::string show_cursor() const override { return "\x1b[?25h"; }
    std::string normal_attributes() const override { return "\x1b[0m"; }
    std::string save_cursor() const override { return "\x1b" "7"; }
    std::string restore_cursor() const override { return "\x1b" "8"; }
    std::string autowrap_off() const override { return "\x1b[?7l"; }
    std::string autowrap_on() const override { return "\x1b[?7h"; }
    std::string clear_to_line_end() const override { return "\x1b[K"; }
    std::string ask_cursor_position() const override { return std::string(questions::ask_cursor_position); }
    bool may_tell_background() const override { return true; }
};

// The one instance of xterm's sequences.
const TerminalSequences& xterm_sequences();


}  // namespace qel::terminal
