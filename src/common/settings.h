#pragma once

#include <cstdint>
#include <string>

namespace qel {

// Everything the command line decides, read by every part of the program.
// Numbers are signed 16-bit as the command line stores them. The flags are
// counters (each occurrence of the option adds one) and are only ever tested
// for zero against non-zero.
struct Settings {
    std::int16_t width = 78;
    std::int16_t delay_value = 0;
    std::int16_t char_color = 15;
    bool char_color_given = false;  // -a was given
    // NO_COLOR is set and not empty (the environment's, not the command
    // line's): a colour is drawn only where -a asks for one.
    bool colour_refused = false;
    std::int16_t back_color = 0;
    std::int16_t rows_down = 0;  // 0: no row given
    std::int16_t repeat_count = 0;

    std::uint16_t repeat_on = 0;
    std::uint16_t stick_on = 0;
    std::uint16_t graphics_on = 0;
    std::uint16_t centre_on = 0;
    std::uint16_t blink_on = 0;

    bool input_is_stdin = true;  // the last argument was "-"
    std::string input_name;      // the last argument exactly as typed, when it names a file
    std::int16_t input_is_device = 0;
};

}  // namespace qel
