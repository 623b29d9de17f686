// Draws what a terminal shows while qel runs in it, as a picture for the
// README: the program runs on a pseudo-terminal under the same terminal
// emulator as the end-to-end tests, and the emulator's cells are drawn with
// the program's own 8x8 font, doubled in height, into a binary PPM.
//
//   qel_terminal_picture OUT.ppm TEXT QEL-ARGUMENTS...
//
// The picture is the screen at the first byte after which a row shows TEXT.
// The run's bytes are the same every time, but how many of them a read
// brings is not: so the screen is drawn again, byte by byte, from what the
// program wrote, and the same frame is caught whatever the machine's load.

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "support/pty_terminal.h"

namespace {

constexpr int rows = 25;
constexpr int columns = 80;
constexpr int cell_width = 8;
constexpr int cell_height = 16;

struct Rgb {
    unsigned char r, g, b;
};

// The sixteen terminal colours as a VGA text screen shows them.
constexpr std::array<Rgb, 16> palette = {{
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
}};
constexpr Rgb default_foreground = {0xC0, 0xC0, 0xC0};
constexpr Rgb default_background = {0x10, 0x10, 0x18};

// The code in the PC character set of what a cell shows, for the font.
unsigned char font_code(const std::string& utf8) {
    if (utf8.empty()) {
        return ' ';
    }
    if (utf8 == "\xE2\x86\x90") {
        return 0x1B;
    }
    if (utf8 == "\xE2\x8C\x82") {
        return 0x7F;
    }
    const auto c = static_cast<unsigned char>(utf8[0]);
    return c < 0x80 ? c : '?';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT.ppm TEXT QEL-ARGUMENTS...\n", argv[0]);
        return 2;
    }
    const std::string wanted = argv[2];
    // A shell session that was there before.
    std::vector<std::string> arguments(argv + 3, argv + argc);
    std::string command = "$ qel";
    for (const std::string& a : arguments) {
        command += " " + a;
    }
    const std::string session =
        "$ ls examples\r\nNOTICE.TXT\r\n$ wc -l examples/NOTICE.TXT\r\n4 examples/NOTICE.TXT\r\n" + command + "\r\n";
    const auto shows_wanted = [&wanted](const qel::testing::PtyTerminal& t) {
        for (int row = 0; row < rows; ++row) {
            if (t.row_text(row).find(wanted) != std::string::npos) {
                return true;
            }
        }
        return false;
    };

    qel::testing::PtyTerminal run(rows, columns);
    run.draw(session);
    qel::testing::StartOptions options;
    options.baud = 38400;
    run.start(arguments, options);
    if (!run.pump_until([&] { return shows_wanted(run); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "%s: the terminal never showed \"%s\"\n", argv[0], wanted.c_str());
        return 1;
    }
    qel::testing::PtyTerminal term(rows, columns);
    term.draw(session);
    for (const char c : run.output()) {
        term.draw(std::string_view(&c, 1));
        if (shows_wanted(term)) {
            break;
        }
    }

    std::vector<Rgb> image(static_cast<std::size_t>(rows * cell_height * columns * cell_width));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const qel::testing::ScreenCell cell = term.cell(row, column);
            const Rgb fg = cell.fg >= 0 && cell.fg < 16 ? palette[static_cast<std::size_t>(cell.fg)] : default_foreground;
            const Rgb bg = cell.bg >= 0 && cell.bg < 16 ? palette[static_cast<std::size_t>(cell.bg)] : default_background;
            const qel::graphics::Glyph& glyph = qel::graphics::glyph_of(font_code(cell.text));
            for (int y = 0; y < cell_height; ++y) {
                for (int x = 0; x < cell_width; ++x) {
                    const bool on = qel::graphics::glyph_pixel(glyph, x, y / 2);
                    const std::size_t at = static_cast<std::size_t>((row * cell_height + y) * columns * cell_width +
                                                                    column * cell_width + x);
                    image[at] = on ? fg : bg;
                }
            }
        }
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << "P6\n" << columns * cell_width << ' ' << rows * cell_height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size() * sizeof(Rgb)));
    return out ? 0 : 1;
}
