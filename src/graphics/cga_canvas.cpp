/*
 * Draws text and images into a framebuffer in memory, while a presenter opens and closes the
 * display it is shown on. A successful start() has to come first: until then, and again after
 * close(), setting the background, drawing text, putting an image and clearing return without
 * effect. Captured images carry their own width and height in a small header, so put_image() needs
 * only a corner and the bytes that capture_image() filled in.
 */
#include "graphics/cga_canvas.h"

#include <algorithm>
#include <cstdlib>

#include "graphics/font.h"

namespace qel::graphics {
namespace {

constexpr int glyph_size = 8;
constexpr int max_text_size = 10;
constexpr int header_bytes = 4;

// Four pixels share a byte and each row starts on a new one, so a width of 5 takes (5 + 3) / 4 = 2
// bytes.
int bytes_per_row(int width) { return (width + 3) / 4; }

}  // namespace

std::string message_text(int code, std::string_view driver) {
    switch (code) {
        case result::ok: return "No error";
        case result::not_detected: return "Graphics hardware not detected";
        case result::driver_not_found: return "Device driver file not found (" + std::string(driver) + ")";
        case result::no_memory_for_driver: return "Not enough memory to load driver";
        case result::invalid_mode: return "Invalid graphics mode for selected driver";
        // An unknown code is shown as its unsigned 16-bit value: -4 reads as 65532.
        default: return "Graphics error (" + std::to_string(static_cast<std::uint16_t>(code)) + ")";
    }
}

int CgaCanvas::start(int mode) {
    if (mode < 0 || mode > 4) {
        return result::invalid_mode;
    }
    // A second start() while the screen is up skips the opening and only resets the picture, the
    // mode and the colours.
    if (!active_ && !presenter_.open()) {
        switch (presenter_.open_failure()) {
            case OpenFailure::no_display: return result::not_detected;
            // The display backend is this canvas's driver.
            case OpenFailure::unknown_driver:
                driver_name_ = presenter_.backend_name();
                return result::driver_not_found;
            case OpenFailure::no_memory: return result::no_memory_for_driver;
        }
        return result::not_detected;
    }
    active_ = true;
    framebuffer_.clear();
    framebuffer_.set_mode(mode);
    framebuffer_.set_background(0);
    // Text drawn before any drawing colour is set comes out in colour 3.
    color_ = 3;
    return result::ok;
}

void CgaCanvas::close() {
    if (!active_) {
        return;
    }
    active_ = false;
    presenter_.close();
}

void CgaCanvas::set_background_color(int color_number) {
    if (active_ && color_number >= 0 && color_number <= 15) {
        framebuffer_.set_background(color_number);
    }
}

int CgaCanvas::text_width(std::string_view text, int size) const {
    // Sizes are held to 1 to 10 here as in draw_text(), so the measured width is the drawn one:
    // size 0 measures as 1, size 12 as 10.
    return static_cast<int>(text.size()) * glyph_size * std::clamp(size, 1, max_text_size);
}

int CgaCanvas::text_height(int size) const { return glyph_size * std::clamp(size, 1, max_text_size); }

void CgaCanvas::draw_text(int x, int y, std::string_view text, int size, Justify justify) {
    if (!active_) {
        return;
    }
    size = std::clamp(size, 1, max_text_size);
    const int width = text_width(text, size);
    // Five characters of size 1 are 40 pixels wide; centred on x = 160 they start at 160 - 19 =
    // 141.
    const int left = justify == Justify::centre ? x - (width / 2 - 1) : x;
    const int cell = glyph_size * size;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int cell_left = left + static_cast<int>(i) * cell;
        // A character is drawn whole or not at all.
        if (cell_left < 0 || y < 0 || cell_left + cell > Framebuffer::width || y + cell > Framebuffer::height) {
            continue;
        }
        draw_glyph(cell_left, y, static_cast<unsigned char>(text[i]), size);
    }
}

// Each set glyph pixel becomes a block of size by size pixels: at size 3, column 2 covers left + 6
// to left + 8. Unset pixels are skipped, so what was on the screen shows through. The position is
// not checked here; draw_text() has already left out cells that cross an edge.
void CgaCanvas::draw_glyph(int left, int top, unsigned char code, int size) {
    const Glyph& glyph = glyph_of(code);
    const auto color = static_cast<std::uint8_t>(color_);
    for (int row = 0; row < glyph_size; ++row) {
        for (int column = 0; column < glyph_size; ++column) {
            if (!glyph_pixel(glyph, column, row)) {
                continue;
            }
            for (int dy = 0; dy < size; ++dy) {
                for (int dx = 0; dx < size; ++dx) {
                    framebuffer_.set_pixel(left + column * size + dx, top + row * size + dy, color);
                }
            }
        }
    }
}
// The corners may come in either order and both count, hence the absolute difference plus one. A 5
// by 2 rectangle needs 4 + 2 * 2 = 8 bytes, the whole screen 4 + 80 * 200 = 16004.
std::uint16_t CgaCanvas::image_size(int left, int top, int right, int bottom) const {
    const long width = std::labs(static_cast<long>(right) - left) + 1;
    const long height = std::labs(static_cast<long>(bottom) - top) + 1;
    const long bytes = header_bytes + (width + 3) / 4 * height;
    // 0xFFFF stands for "too large for one image".
    return bytes >= 0xFFFF ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(bytes);
}

void CgaCanvas::capture_image(int left, int top, int right, int bottom, std::span<std::uint8_t> image) {
    const int x0 = std::min(left, right);
    const int y0 = std::min(top, bottom);
    const int width = std::abs(right - left) + 1;
    const int height = std::abs(bottom - top) + 1;
    const std::uint16_t size = image_size(left, top, right, bottom);
    // Nothing is written unless the whole image fits, so a span that is too short keeps its old
    // contents, header included.
    if (size == 0xFFFF || image.size() < size) {
        return;
    }
    // Width and height are stored low byte first, in the order put_image() reads them back.
    image[0] = static_cast<std::uint8_t>(width & 0xFF);
    image[1] = static_cast<std::uint8_t>(width >> 8);
    image[2] = static_cast<std::uint8_t>(height & 0xFF);
    image[3] = static_cast<std::uint8_t>(height >> 8);
    // The pixels are ORed in below, so bits left from an earlier image would mix with the new
    // colours. Bytes past the image's size are not touched.
    std::fill(image.begin() + header_bytes, image.begin() + size, std::uint8_t{0});
    const int row_bytes = bytes_per_row(width);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const int x = x0 + column;
            const int y = y0 + row;
            // Whatever lies off the screen is captured as colour 0.
            const std::uint8_t color = Framebuffer::contains(x, y) ? framebuffer_.pixel(x, y) : 0;
            auto& byte = image[static_cast<std::size_t>(header_bytes + row * row_bytes + column / 4)];
            // The leftmost pixel takes the two high bits. Column 5 lands in the row's second byte
            // at shift 4, so colour 2 there adds 0x20.
            byte = static_cast<std::uint8_t>(byte | (color << (6 - 2 * (column % 4))));
        }
    }
}

void CgaCanvas::put_image(int left, int top, std::span<const std::uint8_t> image) {
    if (!active_ || image.size() < header_bytes) {
        return;
    }
    const int width = image[0] | (image[1] << 8);
    const int height = image[2] | (image[3] << 8);
    const int row_bytes = bytes_per_row(width);
    // The size follows from the header, so this keeps the loops below from reading past the end of
    // a span shorter than its header says.
    if (image.size() < static_cast<std::size_t>(header_bytes + row_bytes * height)) {
        return;
    }
    // Off the left, the top or the right edge the image is not drawn at
    // all; rows below the screen are cut off.
    if (left < 0 || top < 0 || left + width > Framebuffer::width) {
        return;
    }
    // An 8-row image at top 196 draws 4 rows; at 200 or lower down the count is zero or negative
    // and the loop does not run.
    const int rows = std::min(height, Framebuffer::height - top);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < width; ++column) {
            const auto byte = image[static_cast<std::size_t>(header_bytes + row * row_bytes + column / 4)];
            // The same shift as in capture_image() brings the pixel down to the two low bits;
            // those of its left neighbours in the byte stay above them.
            framebuffer_.set_pixel(left + column, top + row, static_cast<std::uint8_t>(byte >> (6 - 2 * (column % 4))));
        }
    }
}

// The drawing colour is kept, unlike in start(), so text drawn next has the same colour as before.
void CgaCanvas::clear_screen() {
    if (!active_) {
        return;
    }
    framebuffer_.clear();
}

}  // namespace qel::graphics
