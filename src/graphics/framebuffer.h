#pragma once

#include <array>
#include <cstdint>

#include "common/pc_colours.h"

namespace qel::graphics {

using qel::Rgb;

// The CGA colour number shown for colour index 1, 2 or 3 in a graphics mode
// (0-3 are the four 320x200 four-colour palettes; 4, the monochrome mode,
// shows every index as white). Index 0 is the background, not looked up here.
int palette_color_number(int mode, int index);

// The 320x200 screen as colour indices 0-3, with the palette and background
// that turn them into colours. The drawing code writes here; the window,
// screenshots and tests read from here.
class Framebuffer {
public:
    static constexpr int width = 320;
    static constexpr int height = 200;

    static constexpr bool contains(int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; }

    std::uint8_t pixel(int x, int y) const { return pixels_[index_of(x, y)]; }
    void set_pixel(int x, int y, std::uint8_t color_index) {
        pixels_[index_of(x, y)] = static_cast<std::uint8_t>(color_index & 3);
        ++version_;
    }
    void clear() {
        pixels_.fill(0);
        ++version_;
    }

    int mode() const { return mode_; }
    void set_mode(int mode) {
        mode_ = mode;
        ++version_;
    }
    // A CGA colour number, 0-15.
    int background() const { return background_; }
    void set_background(int color_number) {
        background_ = color_number;
        ++version_;
    }

    // The colour that index 0-3 shows as now.
    Rgb rgb_of(std::uint8_t color_index) const;
    Rgb rgb_at(int x, int y) const { return rgb_of(pixel(x, y)); }

    // Grows with every change, so a presenter can tell whether there is
    // anything new to show.
    std::uint64_t version() const { return version_; }

private:
    static constexpr std::size_t index_of(int x, int y) {
        return static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
    }

    std::array<std::uint8_t, width * height> pixels_{};
    int mode_ = 1;
    int background_ = 0;
    std::uint64_t version_ = 0;
};

}  // namespace qel::graphics
