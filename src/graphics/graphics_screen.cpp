#include "graphics/graphics_screen.h"

#include "graphics/cga_graphics.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics_display.h"
#include "graphics/sdl_presenter.h"

namespace qel::graphics {
namespace {

class SdlGraphicsScreen final : public GraphicsScreen {
public:
    SdlGraphicsScreen(Settings& settings, terminal::Console& terminal, terminal::Clock& clock, Options options)
        : presenter_(options.write_message),
          layer_(framebuffer_, presenter_),
          console_(terminal, presenter_, framebuffer_, clock,
                   {.breaks = options.breaks, .terminal_has_keys = options.terminal_has_keys}),
          stage_(settings, layer_, console_, std::move(options.write_message)),
          display_(stage_) {}

    void start() { stage_.start_graphics(); }
    terminal::Console& console() override { return console_; }
    marquee::Display& display() override { return display_; }
    void show_now() override { console_.show_now(); }
    void service() override { console_.service(); }
    std::optional<std::chrono::milliseconds> service_interval() const override { return WindowConsole::wait_slice; }

private:
    SdlPresenter presenter_;
    Framebuffer framebuffer_;
    CgaGraphics layer_;
    WindowConsole console_;
    Stage stage_;
    GraphicsDisplay display_;
};

}  // namespace

std::unique_ptr<GraphicsScreen> GraphicsScreen::start(Settings& settings, terminal::Console& terminal,
                                                      terminal::Clock& clock, Options options) {
    auto screen = std::make_unique<SdlGraphicsScreen>(settings, terminal, clock, std::move(options));
    screen->start();
    return screen;
}

}  // namespace qel::graphics
