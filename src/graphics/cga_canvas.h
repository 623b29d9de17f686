#pragma once

#include <string>

#include "graphics/canvas.h"
#include "graphics/framebuffer.h"
#include "graphics/presenter.h"

namespace qel::graphics {

// The canvas on a framebuffer. The presenter is the display: without a
// backend there is no canvas at all, and starting fails when it cannot open.
//
// Images hold a 4-byte header (width and height, 16-bit little-endian) and
// then the pixels, four to a byte, the leftmost in the high bits, each row
// starting on a new byte.
class CgaCanvas : public Canvas {
public:
    CgaCanvas(Framebuffer& framebuffer, Presenter& presenter) : framebuffer_(framebuffer), presenter_(presenter) {}
    ~CgaCanvas() override { close(); }
    CgaCanvas(const CgaCanvas&) = delete;
    CgaCanvas& operator=(const CgaCanvas&) = delete;

    bool backend_available() const override { return presenter_.available(); }
    int start(int mode) override;
    std::string message(int code) const override { return message_text(code, driver_name_); }
    void close() override;

    void set_background_color(int color_number) override;
    void set_drawing_color(int color) override { color_ = color & 3; }

    int text_width(std::string_view text, int size = 1) const override;
    int text_height(int size = 1) const override;
    void draw_text(int x, int y, std::string_view text, int size = 1, Justify justify = Justify::left) override;

    std::uint16_t image_size(int left, int top, int right, int bottom) const override;
    void capture_image(int left, int top, int right, int bottom, std::span<std::uint8_t> image) override;
    void put_image(int left, int top, std::span<const std::uint8_t> image) override;
    void clear_screen() override;

    int drawing_color() const { return color_; }

private:
    void draw_glyph(int left, int top, unsigned char code, int size);

    Framebuffer& framebuffer_;
    Presenter& presenter_;
    bool active_ = false;
    int color_ = 3;
    std::string driver_name_ = "cga";  // the driver the messages name
};

}  // namespace qel::graphics
