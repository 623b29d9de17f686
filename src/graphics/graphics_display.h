#pragma once

#include "graphics/stage.h"
#include "marquee/display.h"

namespace qel::graphics {

// The marquee on the graphics screen: every frame is drawn by the stage,
// and the end of the run is the stage's closing wait and close.
class GraphicsDisplay final : public marquee::Display {
public:
    explicit GraphicsDisplay(Stage& stage) : stage_(stage) {}
    void present(const marquee::Frame& frame) override { stage_.draw_graphics_frame(frame); }
    void finish() override { stage_.finish_graphics(); }

private:
    Stage& stage_;
};

}  // namespace qel::graphics
