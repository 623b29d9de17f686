#pragma once

#include <string>

#include "graphics/framebuffer.h"
#include "graphics/graphics_layer.h"
#include "graphics/presenter.h"

namespace qel::graphics {

// The graphics layer on a framebuffer. The presenter is the display:
// registering the driver fails when it has no backend, and starting fails
// when it cannot open.
//
// Images hold a 4-byte header (width and height, 16-bit little-endian) and
// then the pixels, four to a byte, the leftmost in the high bits, each row
// starting on a new byte.
class CgaGraphics : public GraphicsLayer {
public:
    CgaGraphics(Framebuffer& framebuffer, Presenter& presenter) : framebuffer_(framebuffer), presenter_(presenter) {}
    ~CgaGraphics() override { close(); }
    CgaGraphics(const CgaGraphics&) = delete;
    CgaGraphics& operator=(const CgaGraphics&) = delete;

    int register_driver() override;
    void start(int& driver, int& mode, std::string_view driver_directory) override;
    void close() override;
    int last_result() override;
    std::string message(int code) const override { return message_text(code, driver_name_); }

    void set_background_color(int color_number) override;
    void set_drawing_color(int color) override;

    int text_width(std::string_view text) const override;
    int text_height(std::string_view text) const override;
    void set_text_justification(HorizontalJustify horizontal, VerticalJustify vertical) override;
    void set_text_style(int font, int direction, int size) override;
    void set_user_char_scale(int mul_x, int div_x, int mul_y, int div_y) override;

    void move_to(int x, int y) override;
    void draw_text(std::string_view text) override;
    void draw_text_at(int x, int y, std::string_view text) override;

    std::uint16_t image_size(int left, int top, int right, int bottom) const override;
    void capture_image(int left, int top, int right, int bottom, std::span<std::uint8_t> image) override;
    void put_image(int left, int top, std::span<const std::uint8_t> image, int operation) override;
    void clear_screen() override;

    bool active() const { return active_; }
    int drawing_color() const { return color_; }

private:
    void draw_glyph(int left, int top, unsigned char code);

    Framebuffer& framebuffer_;
    Presenter& presenter_;
    bool registered_ = false;
    bool active_ = false;
    int result_ = result::ok;
    int color_ = 3;
    int text_size_ = 1;
    HorizontalJustify horizontal_ = HorizontalJustify::left;
    VerticalJustify vertical_ = VerticalJustify::top;
    int x_ = 0;
    int y_ = 0;
    std::string driver_name_ = "cga";  // the driver the messages name
};

}  // namespace qel::graphics
