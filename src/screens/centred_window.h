#pragma once

#include <memory>

#include "textscreen/text_console.h"
#include "terminal/text_state.h"
#include "common/settings.h"
#include "marquee/display.h"

namespace qel::screens {

// The centred window as set up: the display that shows every frame in it,
// the row the marquee runs on and the colour it is drawn in.
struct CentredStart {
    std::unique_ptr<marquee::Display> display;
    std::int16_t row = 0;
    std::int16_t colour = 0;
};

// Sets up the marquee's window centred on the screen. The window is `width`
// + 2 columns wide and as tall as the screen; the marquee runs on row
// `rows_down` (the cursor's row at start when none was given), in
// `char_color` (made readable) over the background found under the cursor
// at start, blinking with `blink_on`. A screen too narrow for the window
// keeps the whole screen as the window.
CentredStart start_centred_console(const Settings& settings, const terminal::TextState& saved,
                                   textscreen::TextConsole& console);

// The colour the marquee is drawn in: `char_color`, but bright white where
// it equals the PC background found under the cursor, and the terminal's
// own foreground where it would vanish into the terminal's real background.
int readable_colour(int char_color, const terminal::TextState& saved);

// The display of the centred window: each frame costs one key poll, then
// its characters go through write_char.
class CentredDisplay final : public marquee::Display {
public:
    CentredDisplay(textscreen::TextConsole& console, int screen_width, int screen_height)
        : console_(console), screen_width_(screen_width), screen_height_(screen_height) {}

    void present(const marquee::Frame& frame) override;
    // The next stuck line goes one row down; on the bottom row the whole
    // screen moves up instead and the line is shown on the bottom row again.
    void line_advance() override;
    void finish() override { console_.present(); }

private:
    void write_text(std::string_view text);

    textscreen::TextConsole& console_;
    int screen_width_ = 80;
    int screen_height_ = 25;
};

}  // namespace qel::screens
