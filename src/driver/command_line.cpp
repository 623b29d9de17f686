#include "driver/command_line.h"

#include "common/line_speeds.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel::driver {

const std::string_view usage_text =
    "QEL V2.1.0 USAGE: qel  [OPTIONS] [file or -]\n"
    "\tWhere options are:\n"
    "\t-wWINDOW_WIDTH\tfor window widths between 1 and 78\n"
    "\t-dDELAY_VALUE\tfor delays between 0 and 500\n"
    "\t-r\t\tto repeat a file continuously\n"
    "\t-rN_TIMES\tto repeat a file 1 to N times\n"
    "\t-s\t\tto stick display lines (-r ignored)\n"
    "\t-gCOLOR\t\tto go to CGA graphics with background color (0-15)\n"
    "\t-c\t\tto center display on PC console\n"
    "\t-cN_DOWN\tto center console display N rows down\n"
    "\t-aCOLOR\t\tto set character color (1-15) (needs -c or -g too)\n"
    "\t-b\t\tto make the characters blink (needs -c option too)\n"
    "\tfile or -\tis ASCII file or standard input\n"
    "\n"
    "EXAMPLE: qel -w25 -d2 -r5 -g -a2 -c8 NOTICE.TXT\n";

const std::string_view version_text =
    "qel 2.1.0\n"
    "Copyright (c) 2026 qel maintainers. MIT licence: free to use, change and pass on; no warranty.\n";

namespace {

constexpr int status_no_arguments = 1;
constexpr int status_bad_input_argument = 3;
constexpr int status_bad_option = 5;

constexpr std::int16_t max_width = 78;
constexpr std::int16_t min_width = 1;
constexpr std::int16_t max_delay = 500;
constexpr std::int16_t max_color = 15;
constexpr std::int16_t max_rows_down = 25;

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::int16_t at_most(std::int16_t value, std::int16_t top) { return value > top ? top : value; }

// Applies one option argument; false when its letter is not an option.
bool apply_option(std::string_view argument, Settings& s) {
    if (argument.size() < 2) {
        return false;  // no letter at all: an empty argument or a lone lead-in
    }
    // The first character is not looked at, so "xw25" sets the width just as "-w25" does.
    const char letter = argument[1];
    const std::string_view value_text = argument.substr(2);
    switch (letter) {
        case 'a':
            s.char_color = at_most(option_value(value_text), max_color);
            s.char_color_given = true;
            return true;
        case 'b':
            ++s.blink_on;
            return true;
        case 'c':
            s.rows_down = at_most(option_value(value_text), max_rows_down);
            ++s.centre_on;
            return true;
        case 'd':
            s.delay_value = at_most(option_value(value_text), max_delay);
            return true;
        case 'g':
            s.back_color = at_most(option_value(value_text), max_color);
            ++s.graphics_on;
            return true;
        case 'r': {
            const std::int16_t count = option_value(value_text);
            // A bare -r gives 0, which the run loop takes as no limit. A negative value becomes 1,
            // and so does 65535, which wraps to -1.
            s.repeat_count = count < 0 ? std::int16_t{1} : count;
            ++s.repeat_on;
            return true;
        }
        case 's':
            ++s.stick_on;
            return true;
        case 'w': {
            // The window holds 1 to 78 characters; anything below is raised to
            // the smallest window rather than indexing before the buffer.
            const std::int16_t width = at_most(option_value(value_text), max_width);
            // So -w100 gives 78, while a bare -w gives 0 and is raised to 1. -w40000 wraps to
            // -25536 and also ends as 1.
            s.width = width < min_width ? min_width : width;
            return true;
        }
        default:
            return false;
    }
}

// A plain decimal number: digits with at most one point among them, and
// nothing else (no sign, exponent, blank or name such as "inf").
std::optional<double> decimal_value(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::size_t digits = text.size() - (point == std::string_view::npos ? 0 : 1);
    if (digits == 0 || text.find_first_not_of("0123456789.") != std::string_view::npos ||
        (point != std::string_view::npos && text.find('.', point + 1) != std::string_view::npos)) {
        return std::nullopt;
    }
    // Read in the C locale, whose decimal point is always '.', as the
    // nearest double. (std::from_chars reads doubles with the maths
    // library, one more shared library to load at every start.)
    const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (c_locale == locale_t{}) {
        return std::nullopt;
    }
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    const double value = ::strtod_l(terminated.c_str(), &end, c_locale);
    const bool out_of_range = errno == ERANGE;
    ::freelocale(c_locale);
    if (out_of_range || end != terminated.c_str() + terminated.size()) {
        return std::nullopt;
    }
    return value;
}

// A line speed: digits only (from_chars takes no sign or blank), one of the
// standard rates.
std::optional<unsigned> line_speed_value(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() ||
        std::find(line_speeds.begin(), line_speeds.end(), value) == line_speeds.end()) {
        return std::nullopt;
    }
    return value;
}

std::string line_speeds_named() {
    std::string named;
    for (const unsigned speed : line_speeds) {
        named += named.empty() ? "" : ", ";
        named += std::to_string(speed);
    }
    return named;
}

// Whether a long option takes a value: none, one (`--name=VALUE` or
// `--name VALUE`), or one that may be left out (only as `--name=VALUE`, so
// the next argument is never taken for it).
enum class Takes { nothing, value, optional_value };

// Stores a long option's value (`given` is false when an optional one was
// left out). Returns why the value cannot be taken; empty when it was taken.
using Store = std::string (*)(std::string_view value, bool given, CommandLine& line);

struct LongOption {
    std::string_view name;
    Takes takes;
    std::string_view value_name;  // how --help names the value
    std::string_view help;        // what --help says the option does
    Store store;
};

// Every long option, in the order --help lists them.
constexpr LongOption long_options[] = {
    {"help", Takes::nothing, "", "show this text on standard output and end",
     [](std::string_view, bool, CommandLine& line) {
         line.request = Request::help;
         return std::string();
     }},
    {"version", Takes::nothing, "", "show the version and the licence and end",
     [](std::string_view, bool, CommandLine& line) {
         line.request = Request::version;
         return std::string();
     }},
    {"text", Takes::value, "TEXT", "show TEXT as a file of that content; then no file or - is named",
     [](std::string_view value, bool, CommandLine& line) {
         line.options.text = std::string(value);
         return std::string();
     }},
    {"speed", Takes::value, "N", "N steps a second by the clock, 0.5 to 1000, on every display",
     [](std::string_view value, bool, CommandLine& line) {
         const std::optional<double> rate = decimal_value(value);
         if (!rate || *rate < LongOptions::least_steps_per_second || *rate > LongOptions::most_steps_per_second) {
             return std::string("the steps a second are a decimal number from 0.5 to 1000");
         }
         line.options.steps_per_second = *rate;
         return std::string();
     }},
    {"lines", Takes::nothing, "", "each step one line on standard output, for a status bar (8 a second)",
     [](std::string_view, bool, CommandLine& line) {
         line.options.lines = true;
         return std::string();
     }},
    {"fit", Takes::nothing, "", "a text that fits in the window stands still instead of scrolling",
     [](std::string_view, bool, CommandLine& line) {
         line.options.fit = true;
         return std::string();
     }},
    {"loop", Takes::optional_value, "SEPARATOR",
     "the text round and round, SEPARATOR (3 blanks) after its end; a key ends it",
     [](std::string_view value, bool given, CommandLine& line) {
         line.options.loop_separator = std::string(given ? value : LongOptions::default_loop_separator);
         return std::string();
     }},
    {"replace", Takes::nothing, "", "each line of standard input becomes the text from the next loop on",
     [](std::string_view, bool, CommandLine& line) {
         line.options.replace = true;
         return std::string();
     }},
    {"baud", Takes::value, "N", "set the serial port on standard output to N baud and raw mode for the run",
     [](std::string_view value, bool, CommandLine& line) {
         const std::optional<unsigned> speed = line_speed_value(value);
         if (!speed) {
             return "the line speed is one of " + line_speeds_named() + " baud";
         }
         line.options.baud = *speed;
         return std::string();
     }},
    {"charset", Takes::value, "NAME",
     "read the text in character set NAME (UTF-8, CP1252, ..., locale)",
     [](std::string_view value, bool, CommandLine& line) {
         if (value.empty()) {
             return std::string("needs the name of a character set");
         }
         line.options.charset = std::string(value);
         return std::string();
     }},
};

// The long option an argument names: it starts with "--", and its name runs
// up to the first "=" or to its end. Only whole names count.
const LongOption* named_long_option(std::string_view argument) {
    if (!argument.starts_with("--")) {
        return nullptr;
    }
    const std::string_view name = argument.substr(2, argument.find('=') - 2);
    for (const LongOption& option : long_options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

void refuse(CommandLine& line, std::string_view why) {
    line.exit_status = status_bad_long_option;
    line.error = long_option_refusal(why);
}

// Whether a classic argument in the last place names the input: a file, or
// "-" alone; anything else that starts with "-" is an option.
bool names_input(std::string_view argument) { return argument.empty() || argument[0] != '-' || argument == "-"; }

// The classic scan, over the arguments that are not long options. With
// --text the text is the input: every classic argument is an option, and one
// in the last place that names an input is refused.
void scan_classic(std::span<const char* const> arguments, CommandLine& result) {
    Settings& s = result.settings;
    const bool text_given = result.options.text.has_value();
    if (arguments.empty() && !text_given) {
        result.exit_status = status_no_arguments;
        return;
    }
    const bool last_is_input = !arguments.empty() && (!text_given || names_input(arguments.back()));
    const std::size_t option_count = last_is_input ? arguments.size() - 1 : arguments.size();
    for (std::size_t i = 0; i < option_count; ++i) {
        if (!apply_option(arguments[i], s)) {
            result.exit_status = status_bad_option;
            return;
        }
    }
    if (text_given) {
        if (last_is_input) {
            refuse(result, "--text and the input '" + std::string(arguments.back()) + "' both given; name one of them");
            return;
        }
        s.input_is_stdin = false;  // and no name: the text is read as a file is
    } else if (const std::string_view input = arguments.back(); !input.empty() && input[0] == '-') {
        if (input.size() > 1) {
            result.exit_status = status_bad_input_argument;
            return;
        }
        s.input_is_stdin = true;
    } else {
        s.input_is_stdin = false;
        s.input_name = std::string(input);
    }
    // Stick mode and standard input always make a single pass.
    if (s.repeat_on != 0 && (s.stick_on != 0 || s.input_is_stdin)) {
        s.repeat_on = 0;
    }
}

}  // namespace

std::string long_option_refusal(std::string_view why) {
    return "qel: " + std::string(why) + "\nTry 'qel --help' for the options.\n";
}

std::int16_t option_value(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned arithmetic wraps exactly as a 16-bit conversion does.
    std::uint16_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Each step keeps the low 16 bits: for 70000, 7000 * 10 leaves 4464. No length of digits
        // can overflow.
        magnitude = static_cast<std::uint16_t>(magnitude * 10U + static_cast<unsigned>(text[i] - '0'));
    }
    if (negative) {
        magnitude = static_cast<std::uint16_t>(0U - magnitude);
    }
    // Values from 32768 up turn negative here: 40000 becomes -25536.
    return static_cast<std::int16_t>(magnitude);
}

CommandLine scan_command_line(std::span<const char* const> arguments) {
    CommandLine result;
    std::vector<const char*> classic;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const LongOption* option = named_long_option(argument);
        if (option == nullptr) {
            classic.push_back(arguments[i]);
            continue;
        }
        const std::size_t equals = argument.find('=');
        bool given = equals != std::string_view::npos;
        std::string_view value = given ? argument.substr(equals + 1) : std::string_view();
        std::string shown = "--";
        shown += option->name;
        if (option->takes == Takes::nothing && given) {
            refuse(result, shown + " takes no value");
            return result;
        }
        if (option->takes == Takes::value && !given) {
            if (i + 1 == arguments.size()) {
                refuse(result, shown + " needs a value: " + shown + "=" + std::string(option->value_name));
                return result;
            }
            value = arguments[++i];
            given = true;
        }
        if (std::string why = option->store(value, given, result); !why.empty()) {
            if (given) {
                shown += '=';
                shown += value;
            }
            refuse(result, shown + ": " + why);
            return result;
        }
        if (result.request != Request::run) {
            return result;
        }
    }
    scan_classic(classic, result);
    if (result.exit_status == 0 && result.options.replace) {
        if (!result.settings.input_is_stdin) {
            refuse(result, "--replace takes its lines from standard input: name - as the input");
            return result;
        }
        // The text loops until a line replaces it.
        if (!result.options.loop_separator) result.options.loop_separator = std::string(LongOptions::default_loop_separator);
    }
    if (result.exit_status == 0 && result.options.loop_separator && result.settings.stick_on != 0) {
        refuse(result, "--loop and -s both given; a stuck line does not loop");
    }
    if (result.exit_status == 0 && result.options.lines &&
        (result.settings.centre_on != 0 || result.settings.graphics_on != 0)) {
        refuse(result, std::string("--lines and ") + (result.settings.graphics_on != 0 ? "-g" : "-c") +
                           " both given; the lines are a display of their own");
    }
    if (result.exit_status == 0 && result.options.baud &&
        (result.options.lines || result.settings.centre_on != 0 || result.settings.graphics_on != 0)) {
        const char* const other = result.options.lines ? "--lines" : result.settings.graphics_on != 0 ? "-g" : "-c";
        refuse(result, std::string("--baud and ") + other +
                           " both given; the line speed is for the frame stream on a serial port");
    }
    return result;
}

std::string help_text() {
    constexpr std::size_t help_column = 24;
    constexpr std::size_t line_width = 80;
    std::string text(usage_text);
    text += "\nLong options (--name=VALUE or --name VALUE):\n";
    for (const LongOption& option : long_options) {
        std::string left = "  --";
        left += option.name;
        if (option.takes == Takes::value) {
            left += '=';
            left += option.value_name;
        } else if (option.takes == Takes::optional_value) {
            left += "[=";
            left += option.value_name;
            left += ']';
        }
        left.resize(std::max(left.size() + 2, help_column), ' ');
        // The words of the help, wrapped to 80 columns under its first.
        std::string_view words = option.help;
        std::string line = left;
        while (!words.empty()) {
            const std::size_t room = line_width > line.size() ? line_width - line.size() : 0;
            std::size_t cut = words.size();
            if (cut > room) {
                const std::size_t blank = words.rfind(' ', room);
                cut = blank == std::string_view::npos || blank == 0 ? words.find(' ') : blank;
                if (cut == std::string_view::npos) cut = words.size();
            }
            line += words.substr(0, cut);
            text += line;
            text += '\n';
            words.remove_prefix(std::min(words.size(), cut + 1));
            line.assign(help_column, ' ');
        }
    }
    return text;
}

}  // namespace qel::driver
