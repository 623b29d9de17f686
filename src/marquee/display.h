#pragma once

#include "marquee/frame.h"

namespace qel::marquee {

// The display chosen at start: the terminal line, the centred window or the
// graphics screen. Every frame goes to `present`; the run loop also asks it
// for the stick-mode line advance and tells it when the run is over.
class Display : public FrameSink {
public:
    // The end of a stuck line. Most displays show the line-advance frame; the
    // centred window moves the whole screen up when it is on the bottom row.
    virtual void line_advance() { present(Frame::line_advance()); }
    // The run is over: send what is still held back and take the display
    // down (the graphics screen makes its closing wait here).
    virtual void finish() = 0;
};

}  // namespace qel::marquee
