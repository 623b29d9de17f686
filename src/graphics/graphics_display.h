#pragma once

#include <string_view>

#include "graphics/stage.h"
#include "graphics/window_console.h"
#include "marquee/display.h"
#include "screens/screen.h"

namespace qel::graphics {

inline constexpr std::string_view graphics_lost_message = "\nqel:graphics error: Graphics display lost\n";

// The marquee on the graphics screen: every frame is drawn by the stage,
// and the end of the run is the stage's closing wait and close. A lost
// display, wherever it is noticed, has its message shown once, right after
// the call that noticed it.
class GraphicsDisplay final : public marquee::Display {
public:
    GraphicsDisplay(Stage& stage, WindowConsole& console, MessageWriter write_message)
        : stage_(stage), console_(console), write_message_(std::move(write_message)) {}

    void present(const marquee::Frame& frame) override {
        stage_.draw_graphics_frame(frame);
        tell_of_loss();
    }
    // The closing wait. A break pending is taken first: it asked for this
    // wait, and only what comes during the wait (a close, a lost display)
    // ends it early.
    void finish(marquee::RunEnd end) override {
        if (console_.pending_event() == WindowEvent::break_pressed) {
            console_.take_event();
        }
        stage_.finish_graphics(end);
        tell_of_loss();
    }

    // The window's service while the program waits; what it has to say.
    screens::ScreenEvent service() {
        console_.service();
        tell_of_loss();
        return event();
    }
    // What the window has to say, as the screen's report.
    screens::ScreenEvent event() const {
        switch (console_.pending_event()) {
            case WindowEvent::none: break;
            case WindowEvent::closed: return screens::ScreenEvent::window_closed;
            case WindowEvent::break_pressed: return screens::ScreenEvent::break_requested;
            case WindowEvent::graphics_lost: return screens::ScreenEvent::graphics_lost;
        }
        return screens::ScreenEvent::nothing;
    }

private:
    // Shows the lost display's message, the first time the loss is seen.
    void tell_of_loss() {
        if (!loss_told_ && console_.pending_event() == WindowEvent::graphics_lost) {
            loss_told_ = true;
            write_message_(graphics_lost_message);
        }
    }

    Stage& stage_;
    WindowConsole& console_;
    MessageWriter write_message_;
    bool loss_told_ = false;
};

}  // namespace qel::graphics
