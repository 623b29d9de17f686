// Any drawing calls with any numbers through the graphics layer (the canvas)
// on its 320x200 framebuffer: start and close, colours, text of any size and
// justification at any point, image sizes, captures into buffers of any size
// and images of any bytes and any size put anywhere (a whole screen's image,
// 16 KB, told in a few bytes as a repeated pattern), clearing. Each input is a
// list of calls, one byte choosing the call and the next bytes its numbers.
//
// Checked: nothing is written outside the framebuffer (guard areas on both
// sides of it) or outside a capture's buffer (guard bytes after it), images
// are read only within their bytes (AddressSanitizer, as each image is a heap
// block of exactly its size), every pixel is a colour index 0-3, and every
// result code is one the layer has a message for.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "graphics/cga_canvas.h"
#include "graphics/framebuffer.h"

namespace {

using namespace qel;
using fuzzing::Bytes;
using fuzzing::require;

// A window that opens, or not, as the input says.
class Presenter final : public graphics::Presenter {
public:
    explicit Presenter(bool opens) : opens_(opens) {}
    bool available() const override { return true; }
    bool open() override { return open_ = opens_; }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    bool present(const graphics::Framebuffer&) override { return true; }
    void poll(graphics::WindowInput&) override {}
    bool takes_keys() const override { return true; }

private:
    bool opens_;
    bool open_ = false;
};

constexpr std::uint8_t guard_byte = 0xA5;

// The framebuffer between two guard areas, so a stray write lands in one.
struct GuardedFramebuffer {
    GuardedFramebuffer() {
        before.fill(guard_byte);
        after.fill(guard_byte);
    }
    // Every guard byte at once, without an early exit: it runs after every
    // call. The loop reads only this struct's own arrays, so it goes without
    // the sanitizers' check of each byte and is vectorised.
    bool guards_intact() const { return untouched(before.data(), after.data(), before.size()); }

    __attribute__((no_sanitize("address", "undefined"))) static bool untouched(const std::uint8_t* a,
                                                                                const std::uint8_t* b,
                                                                                std::size_t size) {
        std::uint8_t changed = 0;
        for (std::size_t i = 0; i < size; ++i) {
            changed |= static_cast<std::uint8_t>((a[i] ^ guard_byte) | (b[i] ^ guard_byte));
        }
        return changed == 0;
    }
    std::array<std::uint8_t, 4096> before{};
    graphics::Framebuffer framebuffer;
    std::array<std::uint8_t, 4096> after{};  // as long as `before`
};

// The bits above a colour index in any pixel, all pixels at once.
std::uint8_t pixel_high_bits(const graphics::Framebuffer& framebuffer) {
    std::uint8_t high_bits = 0;
    for (int y = 0; y < graphics::Framebuffer::height; ++y) {
        for (int x = 0; x < graphics::Framebuffer::width; ++x) {
            high_bits |= static_cast<std::uint8_t>(framebuffer.pixel(x, y) & ~3U);
        }
    }
    return high_bits;
}

bool has_own_message(int code) { return graphics::message_text(code).rfind("Graphics error (", 0) != 0; }

// `length` bytes: when `literal`, the next ones of the input; otherwise a
// pattern of 1 to 16 bytes from it, repeated.
template <typename Buffer>
void fill(Bytes& in, Buffer& out, std::size_t length, bool literal) {
    out.resize(length);
    if (literal) {
        for (auto& b : out) b = static_cast<typename Buffer::value_type>(in.next());
        return;
    }
    std::array<std::uint8_t, 16> pattern{};
    const std::size_t period = 1 + in.next() % 16;
    for (std::size_t i = 0; i < period; ++i) pattern[i] = in.next();
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<typename Buffer::value_type>(pattern[i % period]);
}

// Up to 47 bytes of the input, or up to 1,023 of a repeated pattern: wider
// than the screen at any size.
std::string some_text(Bytes& in) {
    std::string text;
    const std::uint8_t length = in.next();
    if (length < 0x80) {
        fill(in, text, length % 48, true);
    } else {
        fill(in, text, ((length & 0x7F) << 3 | in.next() % 8) % 1024, false);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    Presenter presenter((in.next() & 1) == 0);
    // One framebuffer for every input, fresh at the start of each.
    static const auto guarded = std::make_unique<GuardedFramebuffer>();
    guarded->framebuffer = graphics::Framebuffer{};
    graphics::CgaCanvas canvas(guarded->framebuffer, presenter);
    require(canvas.backend_available(), "a display with a backend has a canvas");

    while (!in.empty()) {
        switch (in.next() % 10) {
            case 0: {
                const int code = canvas.start(in.next() % 8 - 2);
                require(code <= 0 && has_own_message(code), "a result code is one the canvas has a message for");
                break;
            }
            case 1:
                canvas.close();
                break;
            case 2:
                canvas.set_background_color(in.number());
                break;
            case 3:
                canvas.set_drawing_color(in.number());
                break;
            case 4: {
                const int x = in.number();
                const int y = in.number();
                const int text_size = in.number();
                const auto justify = (in.next() & 1) != 0 ? graphics::Justify::centre : graphics::Justify::left;
                const std::string text = some_text(in);
                require(canvas.text_width(text, text_size) >= 0 && canvas.text_height(text_size) > 0, "text has a size");
                canvas.draw_text(x, y, text, text_size, justify);
                break;
            }
            case 5: {
                const int left = in.number();
                const int top = in.number();
                const int right = in.number();
                const int bottom = in.number();
                // A buffer of the size asked for, or of any size, then guard bytes.
                const std::size_t wanted = (in.next() & 1) != 0 ? canvas.image_size(left, top, right, bottom)
                                                                 : static_cast<std::size_t>(in.number() & 0x7FFF);
                std::vector<std::uint8_t> buffer(wanted + 64, guard_byte);
                canvas.capture_image(left, top, right, bottom, std::span<std::uint8_t>(buffer.data(), wanted));
                for (std::size_t i = wanted; i < buffer.size(); ++i) {
                    require(buffer[i] == guard_byte, "a capture writes only into its buffer");
                }
                break;
            }
            case 6: {
                const int left = in.number();
                const int top = in.number();
                // Up to 95 bytes of the input, or up to 32 KB with a header of
                // any size and a repeated pattern: a whole screen's image is 16,004.
                const std::vector<std::uint8_t> image = [&] {
                    std::vector<std::uint8_t> bytes;
                    const std::uint8_t length = in.next();
                    if (length < 0x80) {
                        fill(in, bytes, length % 96, true);
                        return bytes;
                    }
                    std::vector<std::uint8_t> header;
                    fill(in, header, 4, true);
                    fill(in, bytes, static_cast<std::size_t>(in.number() & 0x7FFF), false);
                    std::copy_n(header.begin(), std::min(header.size(), bytes.size()), bytes.begin());
                    return bytes;
                }();
                canvas.put_image(left, top, image);
                break;
            }
            default:
                canvas.clear_screen();
                break;
        }
        require(guarded->guards_intact(), "nothing is written outside the framebuffer");
    }
    require(pixel_high_bits(guarded->framebuffer) == 0, "every pixel is a colour index 0-3");
    return 0;
}
