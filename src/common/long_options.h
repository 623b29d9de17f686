#pragma once

#include <optional>
#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

// What the long options (--name=VALUE) ask for: behaviour the classic
// options never had. Filled by the command line next to the settings and
// only read afterwards; with no long option every field keeps its default,
// and a default asks for nothing new.
struct LongOptions {
    // --text: the text, shown as a file with these contents would be; the
    // command line then names no input.
    std::optional<std::string> text;
    // --charset: the character set the text is read in ("locale": the
    // locale's); its characters are shown as the PC's. Without it every
    // byte is taken as it is.
    std::optional<std::string> charset;
    // --speed: the steps a second, paced by the clock on every display.
    std::optional<double> steps_per_second;
    // --lines: each window frame is one line on standard output, for a
    // status bar.
    bool lines = false;
    // --fit: a text that fits in the window is shown standing still.
    bool fit = false;
    // --loop[=SEPARATOR]: the text again and again without a gap, the
    // separator between its end and its start.
    std::optional<std::string> loop_separator;
    // --replace: each complete line of standard input becomes the text from
    // the next loop on (it loops, with --loop's separator).
    bool replace = false;
    // --baud: the line speed (one of line_speeds) the serial port on
    // standard output is set to, with raw mode, for the run.
    std::optional<unsigned> baud;

    bool operator==(const LongOptions&) const = default;

    // The steps a second --lines goes at without --speed: a pace a bar's
    // title reads comfortably at.
    static constexpr double lines_steps_per_second = 8;
    static constexpr double least_steps_per_second = 0.5;
    static constexpr double most_steps_per_second = 1000;
    // What --loop puts between the text's end and its start again.
    static constexpr std::string_view default_loop_separator = "   ";
    // How much of standard input --loop keeps to show again.
    static constexpr std::size_t most_kept_bytes = std::size_t{1} << 20;

    // The rate the run is paced at by the clock; 0: none, each display
    // keeps its own pace.
    double step_rate() const {
        if (steps_per_second) return *steps_per_second;
        return lines ? lines_steps_per_second : 0;
    }
};

}  // namespace qel
