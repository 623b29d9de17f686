#include "terminal/terminal_sequences.h"

#include <cstddef>

#include "common/pc_colours.h"

namespace qel::terminal {

namespace {
std::string csi(int number, char final) { return "\x1b[" + std::to_string(number) + final; }
}  // namespace

std::string XtermSequences::cursor_to(int column, int row) const {
    // The column is 1 when none is given.
    if (column == 1) return csi(row, 'H');
    return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

std::string XtermSequences::column_to(int column) const { return csi(column, 'G'); }

std::string XtermSequences::cursor_right(int columns) const {
    return columns == 1 ? std::string("\x1b[C") : csi(columns, 'C');
}

std::string XtermSequences::cursor_left(int columns) const { return csi(columns, 'D'); }

// One SGR: normal, then blink, a foreground from the sixteen (bright ones as
// 90-97) and a background from the first eight.
std::string XtermSequences::attributes(int foreground, int background, bool blink) const {
    std::string out = "\x1b[0";
    if (blink) out += ";5";
    if (foreground >= 0) {
        const int base = foreground >= 8 ? 90 : 30;
        out += ';' + std::to_string(base + ansi_of_pc[static_cast<std::size_t>(foreground & 7)]);
    }
    if (background >= 0) {
        out += ';' + std::to_string(40 + ansi_of_pc[static_cast<std::size_t>(background & 7)]);
    }
    out += 'm';
    return out;
}

const TerminalSequences& xterm_sequences() {
    static const XtermSequences sequences;
    return sequences;
}

}  // namespace qel::terminal
