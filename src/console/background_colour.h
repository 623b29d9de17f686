#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::console {

// The question that makes a terminal tell its background colour (OSC 11).
inline constexpr std::string_view ask_background_colour = "\x1b]11;?\x1b\\";

// The PC background colour (0-7) nearest to the colour of a terminal's
// answer to that question, given without its ESC ] and terminator, as in
// "11;rgb:ffff/ffff/dddd". Empty when the answer is not such a colour.
std::optional<std::uint8_t> pc_background_of_answer(std::string_view answer);

}  // namespace qel::console
