#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qel::graphics {

// Result codes of the graphics layer: 0 is success, errors are negative.
namespace result {
inline constexpr int ok = 0;
inline constexpr int not_installed = -1;
inline constexpr int not_detected = -2;
inline constexpr int driver_not_found = -3;
inline constexpr int no_memory_for_driver = -5;
inline constexpr int invalid_mode = -10;
inline constexpr int invalid_device = -15;
}  // namespace result

inline constexpr int cga_driver = 1;

enum class HorizontalJustify { left = 0, centre = 1 };
enum class VerticalJustify { top = 2 };
inline constexpr int built_in_font = 0;
inline constexpr int horizontal = 0;
inline constexpr int copy_put = 0;

// The text of a result code, as the graphics layer reports it; the texts
// about the driver give its name as `driver`.
std::string message_text(int code, std::string_view driver = "cga");

// The drawing services of a 320x200 four-colour screen, as the graphics
// stage and the frame drawing use them. Points are pixels, (0, 0) top left.
class GraphicsLayer {
public:
    virtual ~GraphicsLayer() = default;

    // 0 or more on success, negative when no display backend exists.
    virtual int register_driver() = 0;
    // Shows the screen in `mode` (0-4), every pixel colour 0 on black, text
    // in the built-in font at size 1, justified left and top. The outcome is
    // left for last_result().
    virtual void start(int& driver, int& mode, std::string_view driver_directory) = 0;
    // Back to the state before start(); nothing happens when not started.
    virtual void close() = 0;
    // The code of the last operation that records one; reading resets it.
    virtual int last_result() = 0;
    virtual std::string message(int code) const { return message_text(code); }

    // A CGA colour number 0-15 for colour 0; other values are ignored.
    virtual void set_background_color(int color_number) = 0;
    // Only the two low bits count.
    virtual void set_drawing_color(int color) = 0;

    virtual int text_width(std::string_view text) const = 0;
    virtual int text_height(std::string_view text) const = 0;
    virtual void set_text_justification(HorizontalJustify horizontal, VerticalJustify vertical) = 0;
    virtual void set_text_style(int font, int direction, int size) = 0;
    virtual void set_user_char_scale(int mul_x, int div_x, int mul_y, int div_y) = 0;

    virtual void move_to(int x, int y) = 0;
    virtual void draw_text(std::string_view text) = 0;
    virtual void draw_text_at(int x, int y, std::string_view text) = 0;

    // Bytes needed for an image of the rectangle, corners included.
    virtual std::uint16_t image_size(int left, int top, int right, int bottom) const = 0;
    virtual void capture_image(int left, int top, int right, int bottom, std::span<std::uint8_t> image) = 0;
    virtual void put_image(int left, int top, std::span<const std::uint8_t> image, int operation) = 0;
    virtual void clear_screen() = 0;
};

}  // namespace qel::graphics
