#pragma once

#include <optional>
#include <string_view>

#include "common/program_exit.h"
#include "graphics/stage.h"
#include "graphics/window_console.h"
#include "marquee/display.h"

namespace qel::graphics {

inline constexpr std::string_view display_lost_message = "\nqel:graphics error: Graphics display lost\n";

// The marquee on the graphics screen: every frame is drawn by the stage,
// and the end of the run is the stage's closing wait and close. After each
// frame the window's event decides whether the run goes on.
class GraphicsDisplay final : public marquee::Display {
public:
    GraphicsDisplay(Stage& stage, WindowConsole& console, MessageWriter write_message)
        : stage_(stage), console_(console), write_message_(std::move(write_message)) {}

    void present(const marquee::Frame& frame) override {
        stage_.draw_graphics_frame(frame);
        end_if_asked();
    }
    void finish() override {
        stage_.finish_graphics();
        end_if_asked();
    }

    // The exit status the window's event ends the run with, once a break's
    // closing wait is made; none while the window has nothing to say.
    std::optional<int> ending() {
        switch (console_.take_event()) {
            case WindowEvent::none: return std::nullopt;
            case WindowEvent::closed: return 0;
            case WindowEvent::break_pressed:
                stage_.finish_graphics();
                if (console_.take_event() == WindowEvent::display_lost) {
                    write_message_(display_lost_message);
                    return status_cannot_start;
                }
                return 0;
            case WindowEvent::display_lost:
                write_message_(display_lost_message);
                return status_cannot_start;
        }
        return std::nullopt;
    }
    void end_if_asked() {
        if (const std::optional<int> status = ending()) {
            throw ProgramExit{*status};
        }
    }

private:
    Stage& stage_;
    WindowConsole& console_;
    MessageWriter write_message_;
};

}  // namespace qel::graphics
