/*
 * Builds the SDL-backed screen in two steps: construction wires the window, framebuffer, canvas,
 * console, stage and display together, then start() brings up graphics and can fail. Callers
 * receive the finished screen or a failure status, never a half-started one. Afterwards waiting
 * and showing go to the console, servicing and events to the display.
 */
#include "graphics/graphics_screen.h"

#include <sys/prctl.h>

#include "graphics/cga_canvas.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics_display.h"
#include "graphics/sdl_presenter.h"

namespace qel::graphics {
namespace {

// In nanoseconds: 1 us, a thousandth of a 1 ms step.
constexpr unsigned long timer_slack_ns = 1000;

class SdlGraphicsScreen final : public GraphicsScreen {
public:
    SdlGraphicsScreen(const Settings& settings, terminal::Console& terminal, terminal::Clock& clock, Options options)
        : canvas_(framebuffer_, presenter_),
          console_(terminal, presenter_, framebuffer_, clock,
                   {.breaks = options.breaks, .terminal_has_keys = options.terminal_has_keys}),
          stage_(settings, canvas_, console_, options.write_message, options.steps_paced_by_run),
          display_(stage_, console_, options.write_message) {}

    // Hides the static start() of the base class. Until it succeeds, fitted_ holds no fitted width
    // for window_width() to report.
    std::optional<StartFailure> start() {
        // A step may be a millisecond: the kernel's default slack of 50 us
        // on each sleep would be a twentieth of it.
        ::prctl(PR_SET_TIMERSLACK, timer_slack_ns);

        auto started = stage_.start_graphics();
        if (auto* failure = std::get_if<StartFailure>(&started)) {
            return *failure;
        }
        fitted_ = std::get<Fitted>(started);
        return std::nullopt;
    }
    terminal::Console& console() override { return console_; }
    marquee::Display& display() override { return display_; }
    // The width settled by the stage at start wins over the one asked for.
    std::int16_t window_width(std::int16_t /*asked*/) const override { return fitted_.width; }
    void show_now() override { console_.show_now(); }
    void wait_until(terminal::Clock::TimePoint deadline) override { console_.wait_until(deadline); }
    screens::ScreenEvent service() override { return display_.service(); }
    screens::ScreenEvent event() const override { return display_.event(); }
    std::optional<std::chrono::milliseconds> service_interval() const override { return WindowConsole::wait_slice; }

private:
    // Declaration order matters: each member is built from ones above it, and destruction runs in
    // reverse, so the presenter outlives everything that draws through it.
    SdlPresenter presenter_;
    Framebuffer framebuffer_;
    CgaCanvas canvas_;
    WindowConsole console_;
    Stage stage_;
    GraphicsDisplay display_;
    Fitted fitted_;
};

}  // namespace

screens::StartedScreen GraphicsScreen::start(const Settings& settings, terminal::Console& terminal,
                                             terminal::Clock& clock, Options options) {
    // On the heap, so the members' addresses stay put when ownership passes to the caller.
    auto screen = std::make_unique<SdlGraphicsScreen>(settings, terminal, clock, std::move(options));
    if (const std::optional<StartFailure> failure = screen->start()) {
        // The failure is a copy, and returning destroys the screen along with whatever had been
        // opened.
        return {.screen = nullptr, .failure_status = failure->status};
    }
    return {.screen = std::move(screen)};
}

}  // namespace qel::graphics
