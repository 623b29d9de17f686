#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/long_options.h"
#include "common/settings.h"

namespace qel::driver {

// The fifteen lines of the usage text, exactly as they are printed.
extern const std::string_view usage_text;

// `qel --version`: the version and the licence.
extern const std::string_view version_text;

// The exit status of a long option that cannot be taken as given (a bad or
// missing value, a value where none is taken, options that exclude each other).
inline constexpr int status_bad_long_option = 2;

// What the command line asks for: a run, or one of the texts that end the
// program at once with status 0.
enum class Request { run, help, version };

// What the command line asks for. `exit_status` is 0 when the program can go
// on; otherwise it ends with that status, after `error` on standard error
// when there is one, else after the usage text.
struct CommandLine {
    Settings settings;
    LongOptions options;
    Request request = Request::run;
    int exit_status = 0;
    std::string error;
};

// Scans the arguments (argv[1] onwards, without the program's own path).
//
// The long options come first: an argument that starts with "--" and names
// one of them (`--name`, `--name=VALUE`, or `--name VALUE` for an option that
// needs a value) is taken out, in order; the first that cannot be taken ends
// the scan with status_bad_long_option, and --help or --version ends it at
// once. Every other argument, "--" alone and a "--" that names no long option
// included, is a classic one and is scanned exactly as the classic program
// scanned its command line: the last names the input, every other one is an
// option chosen by its second character, and the first bad one ends the scan.
// With --text the text is the input and the command line names none: every
// classic argument is then an option, and a last one that would name an
// input (a file, or "-") is refused. Opening the input is left to the
// caller, so this stays pure.
//
// To add a long option: give LongOptions a field for it, and add one row to
// the table `long_options` in command_line.cpp (its name, whether it takes a
// value, the words of its line in --help, and what it stores). The scan, the
// help text and the errors follow from the row.
CommandLine scan_command_line(std::span<const char* const> arguments);

// The usage text followed by the list of the long options, for --help.
std::string help_text();

// What is said of a long option that cannot be taken: `why`, then where to
// look. Also for a value found wrong after the scan (a character set the C
// library does not know), with status_bad_long_option.
std::string long_option_refusal(std::string_view why);

// The decimal value of an option from its third character on: leading white
// space, an optional sign, digits up to the first other character, reduced to
// its low 16 bits. No digits give 0.
std::int16_t option_value(std::string_view text);

}  // namespace qel::driver
