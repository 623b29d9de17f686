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
// The PC background colour (0-7) nearest to `colour`.
std::uint8_t nearest_pc_background(Rgb colour);

}  // namespace qel::terminal
