#include "graphics/framebuffer.h"

namespace qel::graphics {

int palette_color_number(int mode, int index) {
    // Palette 0 is green, red, brown; palette 1 cyan, magenta, light grey;
    // the high-intensity modes add 8 to each, which makes brown yellow.
    static constexpr std::array<std::array<int, 3>, 4> palettes = {{
        {10, 12, 14},  // palette 0, high intensity
        {11, 13, 15},  // palette 1, high intensity
        {2, 4, 6},     // palette 0, normal intensity
        {3, 5, 7},     // palette 1, normal intensity
    }};
    if (index < 1 || index > 3) {
        return 0;
    }
    if (mode < 0 || mode > 3) {
        return 15;
    }
    return palettes[static_cast<std::size_t>(mode)][static_cast<std::size_t>(index - 1)];
}

Rgb Framebuffer::rgb_of(std::uint8_t color_index) const {
    const int number = color_index == 0 ? background_ : palette_color_number(mode_, color_index & 3);
    return pc_colours[static_cast<std::size_t>(number & 15)];
}

}  // namespace qel::graphics
