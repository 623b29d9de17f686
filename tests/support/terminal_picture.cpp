// Draws what a terminal shows while qel runs in it, as a picture for the
// README: the program runs on a pseudo-terminal under the same terminal
// emulator as the end-to-end tests, and the emulator's cells are drawn with
// the program's own 8x8 font, doubled in height, into a binary PPM.
//
//   qel_terminal_picture OUT.ppm MILLISECONDS QEL-ARGUMENTS...

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
        std::fprintf(stderr, "usage: %s OUT.ppm MILLISECONDS QEL-ARGUMENTS...\n", argv[0]);
        return 2;
    }
    qel::testing::PtyTerminal term(rows, columns);
    // A shell session that was there before.
    std::vector<std::string> arguments(argv + 3, argv + argc);
    std::string command = "$ qel";
    for (const std::string& a : arguments) {
        command += " " + a;
    }
    term.draw("$ ls examples\r\nNOTICE.TXT\r\n$ wc -l examples/NOTICE.TXT\r\n4 examples/NOTICE.TXT\r\n" + command + "\r\n");
    qel::testing::StartOptions options;
    options.baud = 38400;
    term.start(arguments, options);
    term.pump_for(std::chrono::milliseconds(std::atoi(argv[2])));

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
