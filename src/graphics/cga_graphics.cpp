/*
 * Draws text and packed images into a framebuffer of colour indices, and opens and closes the
 * display through the presenter. A driver has to be registered before start() can succeed, and a
 * successful start() puts colour, text size, justification and text position back to fixed values.
 * Text goes from draw_text() through draw_text_at(), which places and clips whole characters, to
 * draw_glyph(), which sets the pixels. Failures in registering, starting and choosing a font stay
 * in result_ until last_result() reads and resets it. capture_image() and put_image() share one
 * packed layout.
 */
#include "graphics/cga_graphics.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "graphics/font.h"

namespace qel::graphics {
namespace {

// The layer needs no font file, but its messages name one the way a layer
// that loads it would.
constexpr std::string_view font_file = "8x8";

constexpr int glyph_size = 8;
constexpr int max_text_size = 10;
constexpr int header_bytes = 4;

// Rounds up to whole bytes, since a row never shares a byte with the next: 4 pixels take 1 byte, 5
// take 2.
int bytes_per_row(int width) { return (width + 3) / 4; }

}  // namespace

std::string message_text(int code, std::string_view driver) {
    switch (code) {
        case 0: return "No error";
        case -1: return "Graphics not installed";
        case -2: return "Graphics hardware not detected";
        case -3: return "Device driver file not found (" + std::string(driver) + ")";
        case -4: return "Invalid device driver file (" + std::string(driver) + ")";
        case -5: return "Not enough memory to load driver";
        case -6: return "Out of memory in scan fill";
        case -7: return "Out of memory in flood fill";
        case -8: return "Font file not found (" + std::string(font_file) + ")";
        case -9: return "Not enough memory to load font";
        case -10: return "Invalid graphics mode for selected driver";
        case -11: return "Graphics error";
        case -12: return "Graphics I/O error";
        case -13: return "Invalid font file (" + std::string(font_file) + ")";
        case -14: return "Invalid font number";
        case -15: return "Invalid device number";
        // An unlisted code shows as its unsigned 16-bit value: -16 reads as 65520.
        default: return "Graphics error (" + std::to_string(static_cast<std::uint16_t>(code)) + ")";
    }
}

// registered_ stays set through close(), so one registration also serves later starts.
int CgaGraphics::register_driver() {
    if (!presenter_.available()) {
        result_ = result::not_detected;
        return result::not_detected;
    }
    registered_ = true;
    return cga_driver;
}

// The checks run in order and the first that fails decides result_; until all have passed, the
// framebuffer and the drawing state stay untouched.
void CgaGraphics::start(int& driver, int& mode, std::string_view /*driver_directory*/) {
    // The driver is built in once registered, so the directory is never read.
    if (!registered_) {
        result_ = -3;
        return;
    }
    if (driver != cga_driver) {
        result_ = result::invalid_device;
        return;
    }
    if (mode < 0 || mode > 4) {
        result_ = result::invalid_mode;
        return;
    }
    // A start() while already active keeps the open display and only resets the picture and the
    // drawing state.
    if (!active_ && !presenter_.open()) {
        switch (presenter_.open_failure()) {
            case OpenFailure::no_display: result_ = result::not_detected; break;
            // The display backend is this layer's driver.
            case OpenFailure::unknown_driver:
                result_ = result::driver_not_found;
                // message() passes this name on, so the text for the failure names the presenter's
                // backend.
                driver_name_ = presenter_.backend_name();
                break;
            case OpenFailure::no_memory: result_ = result::no_memory_for_driver; break;
        }
        return;
    }
    active_ = true;
    framebuffer_.clear();
    framebuffer_.set_mode(mode);
    framebuffer_.set_background(0);
    color_ = 3;
    text_size_ = 1;
    horizontal_ = HorizontalJustify::left;
    vertical_ = VerticalJustify::top;
    x_ = 0;
    y_ = 0;
    result_ = result::ok;
}

void CgaGraphics::close() {
    if (!active_) {
        return;
    }
    // The flag makes a repeated call do nothing, which matters because the destructor calls
    // close() as well.
    active_ = false;
    presenter_.close();
}

// Hands out the code and leaves ok behind, so a second read in a row gives 0.
int CgaGraphics::last_result() { return std::exchange(result_, result::ok); }

void CgaGraphics::set_background_color(int color_number) {
    if (active_ && color_number >= 0 && color_number <= 15) {
        // Pixels of index 0 need no redrawing: the framebuffer looks the background up when a
        // colour is asked for.
        framebuffer_.set_background(color_number);
    }
}

void CgaGraphics::set_drawing_color(int color) { color_ = color & 3; }

// Every character takes a cell of the same width: 3 characters at size 2 are 3 * 8 * 2 = 48
// pixels.
int CgaGraphics::text_width(std::string_view text) const {
    return static_cast<int>(text.size()) * glyph_size * text_size_;
}

int CgaGraphics::text_height(std::string_view /*text*/) const { return glyph_size * text_size_; }

void CgaGraphics::set_text_justification(HorizontalJustify horizontal, VerticalJustify vertical) {
    horizontal_ = horizontal;
    vertical_ = vertical;
}

// Another font records -14, while another direction is passed over without a code; in both cases
// the size stays as it was.
void CgaGraphics::set_text_style(int font, int direction, int size) {
    if (font != built_in_font) {
        result_ = -14;
        return;
    }
    if (direction != horizontal) {
        return;  // only horizontal text is drawn
    }
    // A size of 0 becomes 1 and 25 becomes 10.
    text_size_ = std::clamp(size, 1, max_text_size);
}

// The user scale applies to scalable fonts only; the built-in bitmap font
// keeps its whole-pixel sizes.
void CgaGraphics::set_user_char_scale(int, int, int, int) {}

void CgaGraphics::move_to(int x, int y) {
    x_ = x;
    y_ = y;
}

void CgaGraphics::draw_text(std::string_view text) {
    draw_text_at(x_, y_, text);
    // Only left-justified text moves the position on, so that the next call continues the line. It
    // moves by the full width, even past characters that were not drawn.
    if (horizontal_ == HorizontalJustify::left) {
        x_ += text_width(text);
    }
}

void CgaGraphics::draw_text_at(int x, int y, std::string_view text) {
    if (!active_) {
        return;
    }
    const int width = text_width(text);
    // Two characters at size 1 are 16 pixels wide, so centring them on x = 160 gives left = 160 -
    // 7 = 153.
    const int left = horizontal_ == HorizontalJustify::centre ? x - (width / 2 - 1) : x;
    const int top = y;  // justification top is the only vertical setting
    const int cell = glyph_size * text_size_;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each character is tested by itself: text starting at x = -4 loses its first character
        // and still shows the second at 4. set_pixel() checks no bounds, so the test below is what
        // keeps glyphs inside the pixel array.
        const int cell_left = left + static_cast<int>(i) * cell;
        // A character is drawn whole or not at all.
        if (cell_left < 0 || top < 0 || cell_left + cell > Framebuffer::width || top + cell > Framebuffer::height) {
            continue;
        }
        draw_glyph(cell_left, top, static_cast<unsigned char>(text[i]));
    }
}

// Only the set bits of the glyph are written, so the picture behind shows through the gaps. Each
// font pixel becomes a square of text_size_ pixels a side: at size 2, column 3 covers left + 6 and
// left + 7.
void CgaGraphics::draw_glyph(int left, int top, unsigned char code) {
    const Glyph& glyph = glyph_of(code);
    const auto color = static_cast<std::uint8_t>(color_);
    for (int row = 0; row < glyph_size; ++row) {
        for (int column = 0; column < glyph_size; ++column) {
            if (!glyph_pixel(glyph, column, row)) {
                continue;
            }
            for (int dy = 0; dy < text_size_; ++dy) {
                for (int dx = 0; dx < text_size_; ++dx) {
                    framebuffer_.set_pixel(left + column * text_size_ + dx, top + row * text_size_ + dy, color);
                }
            }
        }
    }
}

// The corners may come in either order. From (0, 0) to (15, 15) is 16 by 16 pixels, so 4 + 4 * 16
// = 68 bytes.
std::uint16_t CgaGraphics::image_size(int left, int top, int right, int bottom) const {
    const long width = std::labs(static_cast<long>(right) - left) + 1;
    const long height = std::labs(static_cast<long>(bottom) - top) + 1;
    const long bytes = header_bytes + (width + 3) / 4 * height;
    // 0xFFFF stands for "too large for one image".
    return bytes >= 0xFFFF ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(bytes);
}

void CgaGraphics::capture_image(int left, int top, int right, int bottom, std::span<std::uint8_t> image) {
    const int x0 = std::min(left, right);
    const int y0 = std::min(top, bottom);
    const int width = std::abs(right - left) + 1;
    const int height = std::abs(bottom - top) + 1;
    const std::uint16_t size = image_size(left, top, right, bottom);
    // A buffer that is too small is left untouched, header included.
    if (size == 0xFFFF || image.size() < size) {
        return;
    }
    image[0] = static_cast<std::uint8_t>(width & 0xFF);
    image[1] = static_cast<std::uint8_t>(width >> 8);
    image[2] = static_cast<std::uint8_t>(height & 0xFF);
    image[3] = static_cast<std::uint8_t>(height >> 8);
    // The pixels are ORed in below, so old bits have to go first. Bytes beyond the image's size
    // are left alone.
    std::fill(image.begin() + header_bytes, image.begin() + size, std::uint8_t{0});
    const int row_bytes = bytes_per_row(width);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const int x = x0 + column;
            const int y = y0 + row;
            // Whatever lies off the screen is captured as colour 0.
            const std::uint8_t color = Framebuffer::contains(x, y) ? framebuffer_.pixel(x, y) : 0;
            auto& byte = image[static_cast<std::size_t>(header_bytes + row * row_bytes + column / 4)];
            // Colour 3 in column 5 goes into byte 1 of its row, shifted by 6 - 2 * 1 = 4, which
            // makes 0x30.
            byte = static_cast<std::uint8_t>(byte | (color << (6 - 2 * (column % 4))));
        }
    }
}

void CgaGraphics::put_image(int left, int top, std::span<const std::uint8_t> image, int operation) {
    // Copy is the only operation the program uses.
    if (!active_ || operation != copy_put || image.size() < header_bytes) {
        return;
    }
    const int width = image[0] | (image[1] << 8);
    const int height = image[2] | (image[3] << 8);
    const int row_bytes = bytes_per_row(width);
    // The dimensions come from the image's own header, so the data has to be long enough for them
    // before a pixel is read.
    if (image.size() < static_cast<std::size_t>(header_bytes + row_bytes * height)) {
        return;
    }
    // Off the left, the top or the right edge the image is not drawn at
    // all; rows below the screen are cut off.
    if (left < 0 || top < 0 || left + width > Framebuffer::width) {
        return;
    }
    // With top = 190, a 16-row image shows 10 rows; with top at 200 or more the count is not
    // positive and nothing is drawn.
    const int rows = std::min(height, Framebuffer::height - top);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < width; ++column) {
            const auto byte = image[static_cast<std::size_t>(header_bytes + row * row_bytes + column / 4)];
            // The shift leaves the pixels further left in the higher bits; set_pixel() keeps only
            // the low two.
            framebuffer_.set_pixel(left + column, top + row, static_cast<std::uint8_t>(byte >> (6 - 2 * (column % 4))));
        }
    }
}

// The text position returns to the top left as well; colours, text size and justification stay.
void CgaGraphics::clear_screen() {
    if (!active_) {
        return;
    }
    framebuffer_.clear();
    x_ = 0;
    y_ = 0;
}

}  // namespace qel::graphics
