#include "graphics/graphics_screen.h"

#include "common/program_exit.h"
#include "graphics/cga_graphics.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics_display.h"
#include "graphics/sdl_presenter.h"

namespace qel::graphics {
namespace {

using screens::ScreenEvent;

// The stage, the window console and the presenter still end a run by
// throwing ProgramExit: a break (after its closing wait) and a closed window
// with status 0, a lost display with 7. Here, at the screen's edge, that
// becomes the screen's report, and the screen then takes no more frames.
class SdlGraphicsScreen final : public GraphicsScreen {
public:
    SdlGraphicsScreen(const Settings& settings, terminal::Console& terminal, terminal::Clock& clock, Options options)
        : settings_(settings),
          presenter_(options.write_message),
          layer_(framebuffer_, presenter_),
          console_(terminal, presenter_, framebuffer_, clock,
                   {.breaks = options.breaks, .terminal_has_keys = options.terminal_has_keys}),
          stage_(settings_, layer_, console_, std::move(options.write_message)),
          display_(stage_),
          ending_display_(*this),
          ending_console_(*this) {}

    void start() { stage_.start_graphics(); }
    terminal::Console& console() override { return ending_console_; }
    marquee::Display& display() override { return ending_display_; }
    std::int16_t window_width(std::int16_t /*asked*/) const override { return settings_.width; }
    void show_now() override {
        guarded([&] { console_.show_now(); });
    }
    ScreenEvent service() override {
        guarded([&] { console_.service(); });
        return event_;
    }
    ScreenEvent event() const override { return event_; }
    std::optional<std::chrono::milliseconds> service_interval() const override { return WindowConsole::wait_slice; }

private:
    template <typename Action>
    void guarded(Action action) {
        if (event_ != ScreenEvent::nothing) {
            return;
        }
        try {
            action();
        } catch (const ProgramExit& exit) {
            // A break has had its closing wait already; a closed window needs none.
            event_ = exit.status == status_cannot_start ? ScreenEvent::display_lost : ScreenEvent::break_requested;
        }
    }

    class EndingDisplay final : public marquee::Display {
    public:
        explicit EndingDisplay(SdlGraphicsScreen& screen) : screen_(screen) {}
        void present(const marquee::Frame& frame) override {
            screen_.guarded([&] { screen_.display_.present(frame); });
        }
        void line_advance() override {
            screen_.guarded([&] { screen_.display_.line_advance(); });
        }
        void finish() override {
            screen_.guarded([&] { screen_.display_.finish(); });
        }

    private:
        SdlGraphicsScreen& screen_;
    };

    class EndingConsole final : public terminal::Console {
    public:
        explicit EndingConsole(SdlGraphicsScreen& screen) : screen_(screen) {}
        terminal::TextState capture_text_state() override { return screen_.console_.capture_text_state(); }
        bool key_pending() override {
            bool pending = false;
            screen_.guarded([&] { pending = screen_.console_.key_pending(); });
            return pending;
        }
        int read_key() override { return screen_.console_.read_key(); }
        void reset_text_mode(std::uint8_t mode) override { screen_.console_.reset_text_mode(mode); }
        void move_cursor(int column, int row) override { screen_.console_.move_cursor(column, row); }
        void wait_ms(unsigned milliseconds) override {
            screen_.guarded([&] { screen_.console_.wait_ms(milliseconds); });
        }
        void wait_seconds(unsigned seconds) override {
            screen_.guarded([&] { screen_.console_.wait_seconds(seconds); });
        }

    private:
        SdlGraphicsScreen& screen_;
    };

    // The stage fits its own copy of the settings.
    Settings settings_;
    SdlPresenter presenter_;
    Framebuffer framebuffer_;
    CgaGraphics layer_;
    WindowConsole console_;
    Stage stage_;
    GraphicsDisplay display_;
    EndingDisplay ending_display_;
    EndingConsole ending_console_;
    ScreenEvent event_ = ScreenEvent::nothing;
};

}  // namespace

screens::StartedScreen GraphicsScreen::start(const Settings& settings, terminal::Console& terminal,
                                             terminal::Clock& clock, Options options) {
    try {
        auto screen = std::make_unique<SdlGraphicsScreen>(settings, terminal, clock, std::move(options));
        screen->start();
        return {.screen = std::move(screen)};
    } catch (const ProgramExit& exit) {
        return {.screen = nullptr, .failure_status = exit.status};
    }
}

}  // namespace qel::graphics
