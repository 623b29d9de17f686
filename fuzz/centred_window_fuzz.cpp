// Any sequence of frames through the centred window: the set-up, the
// centred display, the text screen model and its terminal renderer, with
// every byte the renderer sends fed into a real terminal emulator (libvterm)
// of the same size. The first bytes choose the terminal and the run: its
// size (1..255 x 1..60), where its cursor stands, its background, UTF-8 or
// not, the width (1..78), the row (-c), the colour (-a), blinking, and how
// the run ends. The rest is a list of frames: windows of arbitrary bytes (at
// most `width` of them, as the scroll window gives), pacing returns, line
// advances and stuck-line advances, and runs of up to 255 windows that
// slide one step at a time over a repeated pattern, as a long text's
// scroll-through shows, told in a few bytes.
//
// Checked after every piece sent: the bytes are only those the renderer is
// meant to send (printable glyphs, CR, LF, BS, BEL and its own CSI forms),
// the model's cursor is inside its window and the emulator's cursor stands
// where the model's does. Checked at the end: every cell the model knows
// shows on the emulator with its glyph and colours, and no frame character
// ever reached the window's last column or anything outside the window.

#include <vterm.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "screens/centred_window.h"
#include "marquee/pc_glyphs.h"
#include "textscreen/text_screen_console.h"
#include "fuzz_check.h"
#include "support/fakes.h"
#include "support/vterm_cell.h"

namespace {

using namespace qel;
using fuzzing::Bytes;
using fuzzing::require;

// The length of the UTF-8 sequence that starts at `s`, or 0 when it is not
// one (a stray continuation byte, a truncated or overlong sequence).
std::size_t utf8_length(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

bool is_sgr_parameter(int p) { return p == 0 || p == 5 || (p >= 30 && p <= 37) || (p >= 90 && p <= 97) || (p >= 40 && p <= 47); }

// Checks that `bytes` hold nothing but what the renderer means to send on a
// screen of `columns` x `rows`: glyphs, CR, LF, BS, BEL, and CSI sequences
// for cursor placement (H, G, C, D) and colours (m) with sane numbers.
void check_grammar(std::string_view bytes, bool utf8, int columns, int rows) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' || c == '\n' || c == '\b' || c == '\a' || (c >= 0x20 && c < 0x7F)) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            require(utf8, "no byte above 0x7F goes to a terminal that does not take UTF-8");
            const std::size_t length = utf8_length(bytes.substr(i));
            require(length != 0, "every byte above 0x7F is part of a well-formed UTF-8 glyph");
            i += length;
            continue;
        }
        require(c == 0x1B, "no raw control byte but CR, LF, BS, BEL and ESC");
        require(i + 1 < bytes.size() && bytes[i + 1] == '[', "every ESC starts a CSI sequence");
        i += 2;
        std::array<int, 8> parameters{};
        std::size_t count = 0;
        bool digits = false;
        int value = 0;
        while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
            if (bytes[i] == ';') {
                require(count + 1 < parameters.size(), "a CSI sequence has few parameters");
                parameters[count++] = digits ? value : -1;
                value = 0;
                digits = false;
            } else {
                value = value * 10 + (bytes[i] - '0');
                require(value < 1000, "a CSI parameter is a small number");
                digits = true;
            }
            ++i;
        }
        parameters[count++] = digits ? value : -1;
        require(i < bytes.size(), "a CSI sequence is complete within one piece");
        const char final = bytes[i++];
        switch (final) {
            case 'm':
                require(parameters[0] == 0, "an SGR sequence starts from the terminal's defaults");
                for (std::size_t p = 0; p < count; ++p) require(is_sgr_parameter(parameters[p]), "SGR parameter");
                break;
            case 'H':
                require(count <= 2 && parameters[0] >= 1 && parameters[0] <= rows, "a cursor placement row is on the screen");
                require(count == 1 || (parameters[1] >= 1 && parameters[1] <= columns),
                        "a cursor placement column is on the screen");
                break;
            case 'G':
                require(count == 1 && parameters[0] >= 1 && parameters[0] <= columns, "a column move stays on the screen");
                break;
            case 'C':
            case 'D':
                require(count == 1 && (parameters[0] == -1 || (parameters[0] >= 1 && parameters[0] < columns)),
                        "a relative cursor move is shorter than the screen");
                break;
            default:
                require(false, "a CSI sequence is one of H, G, C, D and m");
        }
    }
}

// The renderer's pieces go into the emulator; each is checked as it lands.
class EmulatorLink final : public textscreen::TextScreenLink {
public:
    // The emulator of the last input is kept when the size is the same; a
    // hard reset blanks it and puts its modes, pen and cursor back.
    EmulatorLink(int columns, int rows, bool utf8)
        : vt_(emulator_of_size(columns, rows)), columns_(columns), rows_(rows), utf8_(utf8) {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }

    // Puts the emulator's cursor where the terminal had it at start.
    void place_cursor(int column, int row) {
        const std::string move = "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
        vterm_input_write(vt_, move.data(), move.size());
    }

    void watch(const textscreen::TextScreenConsole& console) { console_ = &console; }

    void send(std::string_view bytes, std::uint64_t) override {
        check_grammar(bytes, utf8_, columns_, rows_);
        vterm_input_write(vt_, bytes.data(), bytes.size());
        VTermPos cursor{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
        require(cursor.row >= 0 && cursor.row < rows_ && cursor.col >= 0 && cursor.col < columns_,
                "the emulator's cursor stays on the screen");
        if (console_ != nullptr) {
            const textscreen::TextScreen& screen = console_->screen();
            require(cursor.row == screen.cursor_screen_row() - 1 && cursor.col == screen.cursor_screen_column() - 1,
                    "the emulator's cursor stands where the model's does");
        }
    }

    testing::ScreenCell cell(int column, int row) const {
        testing::ScreenCell shown = testing::read_vterm_cell(screen_, row - 1, column - 1);
        if (shown.text.empty()) shown.text.push_back(' ');  // erased, as a scroll leaves the bottom row
        return shown;
    }

private:
    static VTerm* emulator_of_size(int columns, int rows) {
        static std::unique_ptr<VTerm, void (*)(VTerm*)> kept(nullptr, vterm_free);
        static int kept_columns = 0;
        static int kept_rows = 0;
        if (!kept || kept_columns != columns || kept_rows != rows) {
            kept.reset(vterm_new(rows, columns));
            kept_columns = columns;
            kept_rows = rows;
        }
        return kept.get();
    }

    VTerm* vt_;
    VTermScreen* screen_ = nullptr;
    const textscreen::TextScreenConsole* console_ = nullptr;
    int columns_;
    int rows_;
    bool utf8_;
};

// The palette index a PC colour (0-15) shows as: ANSI orders the eight
// colours red, green, yellow, blue... where the PC has blue, green, cyan, red.
int palette_of_pc(int colour) {
    constexpr std::array<int, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi_of_pc[static_cast<std::size_t>(colour & 7)] + (colour >= 8 ? 8 : 0);
}

// The screen the display is shown on, as on a terminal that nobody else
// touches during the run: no news, and the end place is only kept.
class NoNewsHost final : public screens::CentredHost {
public:
    screens::TerminalNews look() override { return {}; }
    void leave_cursor_at(const screens::CursorEndPlace& place) override { place_ = place; }

private:
    screens::CursorEndPlace place_{};
};

void check_cells(const textscreen::TextScreen& screen, const EmulatorLink& emulator, const textscreen::RenderStyle& style) {
    for (int row = 1; row <= screen.height(); ++row) {
        for (int column = 1; column <= screen.width(); ++column) {
            const textscreen::Cell& cell = screen.cell(column, row);
            if (!cell.known) continue;
            const testing::ScreenCell shown = emulator.cell(column, row);
            const bool blank = cell.character == ' ' || cell.character == 0;
            const int background = (cell.attribute >> 4) & 7;
            const int expected_background = background == style.start_background ? -1 : palette_of_pc(background);
            if (blank) {
                require(shown.text == " ", "a blank cell shows a blank");
                require(shown.bg == expected_background, "a blank cell shows its background");
                continue;
            }
            require(shown.text == marquee::pc_glyph(cell.character, style.utf8), "a cell shows its PC glyph");
            const int foreground = cell.attribute & 0x0F;
            const int expected_foreground =
                foreground == (style.normal_attribute & 0x0F) ? -1 : palette_of_pc(foreground);
            require(shown.fg == expected_foreground, "a cell shows its foreground");
            require(shown.bg == expected_background, "a cell shows its background");
            require(shown.blink == ((cell.attribute & 0x80) != 0), "a cell blinks when its attribute says so");
        }
    }
}

void check_cursor_in_window(const textscreen::TextScreen& screen) {
    const textscreen::ScreenRect& window = screen.window();
    require(screen.cursor_column() >= 1 && screen.cursor_column() <= window.width() && screen.cursor_row() >= 1 &&
                screen.cursor_row() <= window.height(),
            "the model's cursor stays inside its window");
}

// With room for the window, the frames' characters land in its columns
// short of the last: that column, and everything outside the window, only
// ever holds blanks of the window's own line deletions, or nothing known.
void check_window_edges(const textscreen::TextScreen& screen, const textscreen::ScreenRect& window) {
    for (int row = 1; row <= screen.height(); ++row) {
        for (int column = 1; column <= screen.width(); ++column) {
            const textscreen::Cell& cell = screen.cell(column, row);
            if (column < window.left || column > window.right) {
                require(!cell.known, "nothing is written outside the window");
            } else if (column == window.right) {
                require(!cell.known || cell.character == ' ', "no frame character reaches the window's last column");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const int columns = 1 + in.next() % 255;
    const int rows = 1 + in.next() % 60;
    const int width = 1 + in.next() % 78;
    const std::uint8_t flags = in.next();
    const bool blink = (flags & 1) != 0;
    const bool utf8 = (flags & 2) == 0;
    const bool stopped_by_key = (flags & 4) != 0;
    const auto start_background = static_cast<std::uint8_t>((flags >> 3) & 7);
    // -c takes at most 25 and may be negative; 0 means the cursor's row.
    const int rows_down = static_cast<int>(in.next() % 32) - 6;
    // -a takes at most 15 and may be negative.
    const int char_color = static_cast<int>(in.next() % 32) - 16;
    const int cursor_row = 1 + in.next() % rows;
    const int cursor_column = 1 + in.next() % columns;

    terminal::TextState saved;
    saved.screen_width = static_cast<std::uint8_t>(columns);
    saved.screen_height = static_cast<std::uint8_t>(rows);
    saved.win_right = saved.screen_width;
    saved.win_bottom = saved.screen_height;
    saved.cursor_column = static_cast<std::uint8_t>(cursor_column);
    saved.cursor_row = static_cast<std::uint8_t>(cursor_row);
    saved.current_attribute = saved.normal_attribute = static_cast<std::uint8_t>((start_background << 4) | 0x07);

    Settings settings;
    settings.width = static_cast<std::int16_t>(width);
    settings.centre_on = 1;
    settings.rows_down = static_cast<std::int16_t>(rows_down);
    settings.char_color = static_cast<std::int16_t>(char_color);
    settings.blink_on = blink ? 1 : 0;

    // The style the program gives the renderer for this terminal.
    const textscreen::RenderStyle style{.utf8 = utf8,
                                     .start_background = static_cast<std::uint8_t>((saved.current_attribute >> 4) & 7),
                                     .normal_attribute = saved.normal_attribute};
    testing::FakeConsole keyboard;
    EmulatorLink emulator(columns, rows, utf8);
    emulator.place_cursor(cursor_column, cursor_row);
    textscreen::TextScreenConsole console(keyboard, emulator, saved, style);
    emulator.watch(console);
    NoNewsHost host;
    screens::CentredStart started = screens::start_centred_console(settings, saved, console, host);
    const std::unique_ptr<marquee::Display> display = std::move(started.display);
    const textscreen::ScreenRect window = console.screen().window();
    const bool centred = columns >= width + 2;
    require(!centred || (window.width() == width + 2 && window.left == (columns - width) / 2 &&
                         window.top == 1 && window.bottom == rows),
            "a window with room is width + 2 columns, centred, as tall as the screen");

    std::string text;
    while (!in.empty()) {
        const std::uint8_t op = in.next();
        switch (op % 5) {
            case 0: {
                text.clear();
                // Frames are as wide as the window fitted to the screen, at most.
                const std::size_t length = in.next() % (started.width + 1);
                for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(in.next());
                display->present(marquee::Frame{marquee::FrameKind::window, text});
                break;
            }
            case 1:
                display->present(marquee::Frame{marquee::FrameKind::pacing, {}});
                break;
            case 2:
                display->present(marquee::Frame::line_advance());
                break;
            case 3:
                display->line_advance();
                break;
            default: {
                // A pattern of 1 to 16 bytes, repeated, slides through the window.
                const std::size_t steps = in.next();
                std::string pattern(1 + in.next() % 16, ' ');
                for (char& c : pattern) c = static_cast<char>(in.next());
                text.assign(static_cast<std::size_t>(width), ' ');
                for (std::size_t i = 0; i < steps; ++i) {
                    text.erase(0, 1);
                    text += pattern[i % pattern.size()];
                    display->present(marquee::Frame{marquee::FrameKind::window, text});
                }
                break;
            }
        }
        check_cursor_in_window(console.screen());
    }

    // The two ways a run ends: the input runs out, or a key stops it and
    // the cursor goes back where it stood.
    display->finish(stopped_by_key ? marquee::RunEnd::key_after_pass : marquee::RunEnd::input_ended);
    console.reset_text_mode();
    if (stopped_by_key) console.move_cursor(saved.cursor_column, saved.cursor_row);
    check_cursor_in_window(console.screen());

    check_cells(console.screen(), emulator, style);
    if (centred) check_window_edges(console.screen(), window);
    return 0;
}
