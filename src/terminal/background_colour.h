#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/pc_colours.h"

namespace qel::terminal {

// The colour of a terminal's answer to the background colour question
// (OSC 11), given without its ESC ] and terminator, as in
// "11;rgb:ffff/ffff/dddd". Empty when the answer is not such a colour.
std::optional<Rgb> rgb_of_background_answer(std::string_view answer);
// The background a terminal tells its programs of without being asked, in
// COLORFGBG ("15;0", or rxvt's "0;default;15"): the last field, an ANSI
// colour number 0-15, as the PC shows that colour. Empty when it names none
// ("default", nothing, anything else).
std::optional<Rgb> background_of_colorfgbg(std::string_view value);
// The PC background colour (0-7) nearest to `colour`.
std::uint8_t nearest_pc_background(Rgb colour);

}  // namespace qel::terminal
