#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::console {

// The PC background colour (0-7) nearest to the colour of a terminal's
// answer to the background colour question, given without its ESC ] and terminator, as in
// "11;rgb:ffff/ffff/dddd". Empty when the answer is not such a colour.
std::optional<std::uint8_t> pc_background_of_answer(std::string_view answer);

}  // namespace qel::console
