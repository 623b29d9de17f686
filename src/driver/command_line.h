#pragma once

#include <span>
#include <string_view>

#include "common/settings.h"

namespace qel::driver {

// The fifteen lines of the usage text, exactly as they are printed.
extern const std::string_view usage_text;

// What the command line asks for. `exit_status` is 0 when the run can go on;
// otherwise the program prints the usage text and ends with that status.
struct CommandLine {
    Settings settings;
    int exit_status = 0;
};

// Scans the arguments (argv[1] onwards, without the program's own path). The
// last argument names the input; every other one is an option chosen by its
// second character. The first bad argument ends the scan. Opening the input
// file is left to the caller, so this stays pure.
CommandLine scan_command_line(std::span<const char* const> arguments);

// The decimal value of an option from its third character on: leading white
// space, an optional sign, digits up to the first other character, reduced to
// its low 16 bits. No digits give 0.
std::int16_t option_value(std::string_view text);

}  // namespace qel::driver
