#pragma once

// What a libvterm screen shows in one cell, in the terms tests compare.

#include <vterm.h>

#include <cstdint>
#include <string>

namespace qel::testing {

struct ScreenCell {
    std::string text;       // UTF-8; empty for a cell nothing was written to
    int fg = -1;            // palette index, -1 for the default colour
    int bg = -1;
    bool blink = false;
};

inline void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// `row` and `column` are 0-based.
inline ScreenCell read_vterm_cell(VTermScreen* screen, int row, int column) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &c);
    ScreenCell out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
        append_utf8(out.text, c.chars[i]);
    }
    out.fg = VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1;
    out.bg = VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -1;
    out.blink = c.attrs.blink != 0;
    return out;
}

}  // namespace qel::testing
