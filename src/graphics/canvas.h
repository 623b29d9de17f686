#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qel::graphics {

// Result codes of starting the screen: 0 is success, errors are negative.
namespace result {
inline constexpr int ok = 0;
inline constexpr int not_detected = -2;
inline constexpr int driver_not_found = -3;
inline constexpr int no_memory_for_driver = -5;
inline constexpr int invalid_mode = -10;
}  // namespace result

// The text of a result code, as the program shows it after
// "qel:graphics error: "; the text of a missing driver names it as `driver`.
std::string message_text(int code, std::string_view driver = "cga");

enum class Justify { left, centre };

// What the graphics stage draws on: a 320x200 four-colour screen of 8x8
// character cells. Points are pixels, (0, 0) top left; text is always
// placed by the top edge of its characters.
class Canvas {
public:
    virtual ~Canvas() = default;

    // False when there is no display backend at all (no SDL installed).
    virtual bool backend_available() const = 0;
    // Shows the screen in `mode` (0-4), every pixel colour 0 on black; a
    // result code.
    virtual int start(int mode) = 0;
    // The text of a code that start() returned.
    virtual std::string message(int code) const { return message_text(code); }
    // Takes the screen down; nothing happens when it is not started.
    virtual void close() = 0;

    // A CGA colour number 0-15 for colour 0; other values are ignored.
    virtual void set_background_color(int color_number) = 0;
    // Only the two low bits count.
    virtual void set_drawing_color(int color) = 0;

    // Characters of 8 * size pixels each way.
    virtual int text_width(std::string_view text, int size = 1) const = 0;
    virtual int text_height(int size = 1) const = 0;
    // Sets the glyph pixels of `text` in the drawing colour, its top edge
    // at y; left justified its left edge at x, centred it starts
    // text_width / 2 - 1 left of x. A character not wholly on the screen is
    // left out.
    virtual void draw_text(int x, int y, std::string_view text, int size = 1, Justify justify = Justify::left) = 0;

    // Bytes needed for an image of the rectangle, corners included; 0xFFFF
    // when that is too large for one image.
    virtual std::uint16_t image_size(int left, int top, int right, int bottom) const = 0;
    virtual void capture_image(int left, int top, int right, int bottom, std::span<std::uint8_t> image) = 0;
    // The image's pixels replace the screen's; rows below the screen are
    // cut off, and an image off the left, top or right edge is not drawn.
    virtual void put_image(int left, int top, std::span<const std::uint8_t> image) = 0;
    // Every pixel colour 0.
    virtual void clear_screen() = 0;
};

}  // namespace qel::graphics
