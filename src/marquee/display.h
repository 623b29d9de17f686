#pragma once

#include "marquee/frame.h"

namespace qel::marquee {

// Why a run ended, as the run loop saw it. The run loop hands it to the
// display's finish, which takes its leave by it (the graphics screen's
// closing wait), and the exit status follows from it.
enum class RunEnd {
    input_ended,      // the text ended: a run of one pass, every stick run
    count_used_up,    // the last pass of a counted repeat (-rN) is over
    key_after_pass,   // a key pressed during a repeated pass, seen when it was over
    break_requested,  // a break (Ctrl-C) in a run whose screen takes breaks
    window_closed,    // the graphics window was closed
    graphics_lost,    // the graphics window was lost (its display server ended, or it was destroyed)
    write_failed,     // the output took no more
    read_failed,      // a read of the input failed: the text ended there
};

// The display chosen at start: the terminal line, the centred window or the
// graphics screen. Every frame goes to `present`; the run loop also asks it
// for the stick-mode line advance and tells it when the run is over.
class Display : public FrameSink {
public:
    // The end of a stuck line. Most displays show the line-advance frame; the
    // centred window moves the whole screen up when it is on the bottom row.
    virtual void line_advance() { present(Frame::line_advance()); }
    // The run is over, for the reason `end`: send what is still held back
    // and take the display down (the graphics screen makes its closing wait
    // here). It is not called after an end that took the display or its
    // output away (window_closed, graphics_lost, write_failed).
    virtual void finish(RunEnd end) = 0;
};

}  // namespace qel::marquee
