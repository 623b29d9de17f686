/*
 * Turns a terminal's two ways of telling its background into an RGB colour, and matches a colour
 * to one of the PC's eight backgrounds. Both parsers take the text whole or give nothing, so a
 * half-read answer never yields a colour. The functions keep no state and can be called in any
 * order.
 */
#include "terminal/background_colour.h"

#include <array>
#include <charconv>

#include "common/pc_colours.h"

namespace qel::terminal {

namespace {

// The PC's text screen has the first eight colours as backgrounds.
constexpr std::size_t pc_background_count = 8;

// One channel of 1 to 4 hex digits, scaled to 0-255.
std::optional<int> channel(std::string_view digits) {
    // Four digits at most also keep the shift and the product below within 32 bits.
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    // The largest value of that many digits maps to 255, and half of it is added to round: "8"
    // gives (2040 + 7) / 15 = 136.
    const unsigned full = (1U << (4 * digits.size())) - 1;
    return static_cast<int>((value * 255 + full / 2) / full);
}

}  // namespace

std::optional<Rgb> rgb_of_background_answer(std::string_view answer) {
    constexpr std::string_view prefix = "11;rgb:";
    if (!answer.starts_with(prefix)) return std::nullopt;
    answer.remove_prefix(prefix.size());
    std::array<int, 3> rgb{};
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        const std::size_t slash = answer.find('/');
        const bool last = i + 1 == rgb.size();
        // The first two channels must end at a slash and the third must have none, so two or four
        // channels are refused.
        if (last != (slash == std::string_view::npos)) return std::nullopt;
        const auto value = channel(answer.substr(0, slash));
        if (!value) return std::nullopt;
        rgb[i] = *value;
        if (!last) answer.remove_prefix(slash + 1);
    }
    return Rgb{static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]), static_cast<std::uint8_t>(rgb[2])};
}

std::optional<Rgb> background_of_colorfgbg(std::string_view value) {
    const std::size_t semicolon = value.rfind(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    const std::string_view field = value.substr(semicolon + 1);
    unsigned ansi = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ansi);
    if (field.empty() || error != std::errc{} || end != field.data() + field.size() || ansi > 15) return std::nullopt;
    // The table is indexed by the ANSI number here, which relies on the mapping being its own
    // inverse. Bit 3, the bright half, is carried over: 12 looks up entry 4 and adds 8.
    const auto pc = static_cast<std::size_t>(ansi_of_pc[ansi & 7]) + (ansi & 8);
    return pc_colours[pc];
}

std::uint8_t nearest_pc_background(Rgb colour) {
    const std::array<int, 3> rgb{colour.r, colour.g, colour.b};
    std::uint8_t nearest = 0;
    int best = -1;
    for (std::size_t candidate = 0; candidate < pc_background_count; ++candidate) {
        const Rgb& pc = pc_colours[candidate];
        const int distance = (rgb[0] - pc.r) * (rgb[0] - pc.r) + (rgb[1] - pc.g) * (rgb[1] - pc.g) +
                             (rgb[2] - pc.b) * (rgb[2] - pc.b);
        // Strictly less, so on a tie the lower number stays.
        if (best < 0 || distance < best) {
            best = distance;
            nearest = static_cast<std::uint8_t>(candidate);
        }
    }
    return nearest;
}

}  // namespace qel::terminal
