// Draws the graphics screen as qel draws it, for the README: the stage and
// the frame drawing work on the framebuffer exactly as in a run, with the
// window and the clock left out, and the framebuffer is written as a binary
// PPM at 960x720, the 4:3 picture a CGA monitor shows.
//
//   qel_graphics_picture OUT.ppm BACKGROUND CHARACTER-COLOUR STEPS TEXT

#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "common/settings.h"
#include "graphics/cga_canvas.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics_console.h"
#include "graphics/presenter.h"
#include "graphics/stage.h"
#include "marquee/scroll_window.h"
#include "support/fakes.h"

namespace {

using namespace qel;

class NoWindow final : public graphics::Presenter {
public:
    bool available() const override { return true; }
    bool open() override { return open_ = true; }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    bool present(const graphics::Framebuffer&) override { return true; }
    void poll(graphics::WindowInput&) override {}
    bool takes_keys() const override { return false; }

private:
    bool open_ = false;
};

// No keys and no time: the picture is what the screen holds after the frames.
class NoConsole final : public graphics::GraphicsConsole {
public:
    terminal::TextState capture_text_state() override { return {}; }
    bool key_pending() override { return false; }
    int read_key() override { return 0; }
    void reset_text_mode() override {}
    void move_cursor(int, int) override {}
    void wait_ms(unsigned) override {}
    void wait_seconds(unsigned) override {}
    void set_break_checking() override {}
    bool keys_can_come() override { return false; }
    graphics::WindowEvent service() override { return graphics::WindowEvent::none; }
    graphics::WindowEvent pending_event() const override { return graphics::WindowEvent::none; }
    void pace_ms(unsigned) override {}
};

class ToStage final : public marquee::FrameSink {
public:
    explicit ToStage(graphics::Stage& stage) : stage_(stage) {}
    void present(const marquee::Frame& frame) override { stage_.draw_graphics_frame(frame); }

private:
    graphics::Stage& stage_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        return 2;
    }
    Settings settings;
    settings.graphics_on = 1;
    settings.back_color = static_cast<std::int16_t>(std::atoi(argv[2]));
    settings.char_color = static_cast<std::int16_t>(std::atoi(argv[3]));
    const auto steps = static_cast<std::size_t>(std::atoi(argv[4]));

    graphics::Framebuffer framebuffer;
    NoWindow window;
    graphics::CgaCanvas canvas(framebuffer, window);
    NoConsole console;
    graphics::Stage stage(settings, canvas, console, [](std::string_view) {});
    const auto started = stage.start_graphics();
    if (!std::holds_alternative<graphics::Fitted>(started)) {
        return 1;
    }
    const std::int16_t width = std::get<graphics::Fitted>(started).width;

    // The marquee after `steps` characters of the text have come in.
    testing::StringInput text(std::string(argv[5]).substr(0, steps));
    ToStage sink(stage);
    marquee::ScrollWindow window_buffer(settings, text, sink);
    window_buffer.fill_window(width);
    window_buffer.scroll_through(width);

    constexpr int out_width = 960;
    constexpr int out_height = 720;
    std::vector<unsigned char> image;
    image.reserve(out_width * out_height * 3);
    for (int y = 0; y < out_height; ++y) {
        for (int x = 0; x < out_width; ++x) {
            const graphics::Rgb rgb = framebuffer.rgb_at(x * graphics::Framebuffer::width / out_width,
                                                         y * graphics::Framebuffer::height / out_height);
            image.push_back(rgb.r);
            image.push_back(rgb.g);
            image.push_back(rgb.b);
        }
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << "P6\n" << out_width << ' ' << out_height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return out ? 0 : 1;
}
