#pragma once

#include <memory>
#include <optional>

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

// Where the cursor is left when the run ends, whichever way it ends (the
// end of the input, the last pass, a signal, a stop).
struct CursorEndPlace {
    // Where the terminal keeps it (where it stood when the terminal was
    // taken); otherwise column 1 of `row`.
    bool start_place = true;
    int row = 0;
    // Then a line feed on that row, the bottom one: the terminal moves up a
    // row, so the cursor ends on a row of its own.
    bool line_feed = false;
    friend bool operator==(const CursorEndPlace&, const CursorEndPlace&) = default;
};

// Where a centred run leaves the cursor: at column 1 of the row under the
// lowest row it drew on, where nothing the user had stands (a line feed
// makes that row when the marquee reached the bottom row), unless the
// cursor stood further down at start: then back where it stood. Rows are
// screen rows; `lowest_drawn_row` 0 when nothing was drawn yet.
CursorEndPlace centred_end_place(int start_row, int lowest_drawn_row, int rows);

// What has happened to the terminal since the display last asked.
struct TerminalNews {
    // Its new size, after a resize.
    std::optional<textscreen::TerminalSize> size;
    // It has been in other hands: what it shows is not known any more.
    bool taken_back = false;
    // ... and then it was asked where the cursor stands (the row; where the
    // shell has left it), as at the start.
    std::optional<int> cursor_row;
    // ... and the window goes to that row: the row at the start was never
    // asked (the run started in the background) and none was given.
    bool window_to_cursor_row = false;
};

// What the centred display needs of the screen it is shown on: news of the
// terminal before each frame, and where the run is to leave the cursor.
class CentredHost {
public:
    virtual TerminalNews look() = 0;
    // From now on the run leaves the cursor at `place`, however it ends.
    virtual void leave_cursor_at(const CursorEndPlace& place) = 0;

protected:
    ~CentredHost() = default;
};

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
// (fit_centred_window). The display is shown on `host`.
CentredStart start_centred_console(const Settings& settings, const terminal::TextState& saved,
                                   textscreen::TextConsole& console, CentredHost& host);

// The colour the marquee is drawn in: `char_color`, but bright white where
// it equals the PC background found under the cursor, and the terminal's
// own foreground where it would vanish into the terminal's real background.
// Without -a (`colour_given` false) on a terminal whose background is not
// known, the terminal's own foreground: the default bright white would
// vanish on a light theme that does not say it is one. Without -a and with
// colours refused (NO_COLOR), the terminal's own foreground too: no colour.
int readable_colour(int char_color, bool colour_given, bool colour_refused, const terminal::TextState& saved);

// The display of the centred window: each frame first follows what the
// host tells of the terminal and shows what the last one drew, then its
// characters go through write_char. It tells the host where the run leaves
// the cursor whenever that changes.
class CentredDisplay final : public marquee::Display {
public:
    // `start_row`: the screen row the cursor stood on at start; `width`:
    // the window's, as fitted.
    CentredDisplay(textscreen::TextConsole& console, CentredHost& host, int screen_width, int screen_height,
                   int start_row, int width);

    void present(const marquee::Frame& frame) override;
    // The next stuck line goes one row down; on the bottom row the whole
    // screen moves up instead and the line is shown on the bottom row again.
    void line_advance() override;
    void finish(marquee::RunEnd /*end*/) override { console_.present(); }
    // Follows what has happened to the terminal. After a resize the window
    // erases itself where it was and is centred again on the new width, on
    // the same row (the bottom one if that is gone); it keeps its width, and
    // what of it lies past a narrower terminal's edge is not drawn. Taken
    // back, everything is drawn anew, and the cursor is left at least as low
    // as it stood then, under what the shell wrote meanwhile.
    void follow(const TerminalNews& news);

private:
    void write_text(std::string_view text);
    void follow_resize(const textscreen::TerminalSize& size);
    void move_to_row(int row);
    void drawn_on(int row);
    void tell_end_place() { host_.leave_cursor_at(centred_end_place(start_row_, lowest_drawn_row_, screen_height_)); }

    textscreen::TextConsole& console_;
    CentredHost& host_;
    int screen_width_ = 80;
    int screen_height_ = 25;
    int start_row_ = 1;         // 0: scrolled off the top
    int lowest_drawn_row_ = 0;  // 0: no frame yet
    int width_ = 78;
};

}  // namespace qel::screens
