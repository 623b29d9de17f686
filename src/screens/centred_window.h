#pragma once

#include <memory>

#include "textscreen/text_console.h"
#include "terminal/text_state.h"
#include "common/settings.h"
#include "marquee/display.h"

namespace qel::screens {

// The centred window on a screen of `columns` by `rows`: its width (at most
// the screen's width less two, so that it never wraps and never scrolls the
// terminal; at least 1), its screen columns (`left` to `right`, the last
// never written; past the screen's edge only when the screen is narrower
// than three columns) and the row the marquee runs on (the cursor's row when
// none was given, a row past the bottom the bottom one, a row above the top
// the top one).
struct CentredFit {
    int width = 78;
    int left = 1;
    int right = 80;
    int row = 1;
    friend bool operator==(const CentredFit&, const CentredFit&) = default;
};
CentredFit fit_centred_window(int width, int rows_down, int cursor_row, int columns, int rows);

// Where a centred run leaves the cursor: at column 1 of the row under the
// lowest row it drew on, where nothing the user had stands (a line feed
// makes that row when the marquee reached the bottom row), unless the
// cursor stood further down at start: then back where it stood. Rows are
// screen rows; `lowest_drawn_row` 0 when nothing was drawn yet.
terminal::CursorEndPlace centred_end_place(int start_row, int lowest_drawn_row, int rows);

// The centred window as set up: the display that shows every frame in it,
// and the width, row and colour it was fitted to.
class CentredDisplay;
struct CentredStart {
    std::unique_ptr<CentredDisplay> display;
    std::int16_t width = 0;
    std::int16_t row = 0;
    std::int16_t colour = 0;
};

// Sets up the marquee's window centred on the screen. The window is `width`
// + 2 columns wide and as tall as the screen; the marquee runs on row
// `rows_down` (the cursor's row at start when none was given), in
// `char_color` (made readable) over the background found under the cursor
// at start, blinking with `blink_on`. The window is fitted to the screen
// (fit_centred_window).
CentredStart start_centred_console(const Settings& settings, const terminal::TextState& saved,
                                   textscreen::TextConsole& console);

// The colour the marquee is drawn in: `char_color`, but bright white where
// it equals the PC background found under the cursor, and the terminal's
// own foreground where it would vanish into the terminal's real background.
// Without -a (`colour_given` false) on a terminal whose background is not
// known, the terminal's own foreground: the default bright white would
// vanish on a light theme that does not say it is one.
int readable_colour(int char_color, bool colour_given, const terminal::TextState& saved);

// The display of the centred window: each frame first shows what the last
// one drew and looks at the terminal, then its characters go through
// write_char.
class CentredDisplay final : public marquee::Display {
public:
    // `start_row`: the screen row the cursor stood on at start; `width`:
    // the window's, as fitted.
    CentredDisplay(textscreen::TextConsole& console, int screen_width, int screen_height, int start_row, int width);

    void present(const marquee::Frame& frame) override;
    // The next stuck line goes one row down; on the bottom row the whole
    // screen moves up instead and the line is shown on the bottom row again.
    void line_advance() override;
    void finish(marquee::RunEnd /*end*/) override { console_.present(); }
    // After the terminal has changed its size: the window erases itself
    // where it was and is centred again on the new width, on the same row
    // (the bottom one if that is gone). The window keeps its width; what of
    // it lies past a narrower terminal's edge is not drawn.
    void follow_resize();

private:
    void write_text(std::string_view text);

    textscreen::TextConsole& console_;
    int screen_width_ = 80;
    int screen_height_ = 25;
    int start_row_ = 1;
    int lowest_drawn_row_ = 0;  // 0: no frame yet
    int width_ = 78;
};

}  // namespace qel::screens
