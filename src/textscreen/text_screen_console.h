#pragma once

#include <string>

#include "textscreen/screen_renderer.h"
#include "textscreen/text_console.h"
#include "textscreen/text_screen.h"
#include "terminal/text_state.h"

namespace qel::textscreen {

// The text-screen services on a terminal: a TextScreen model that the
// services change, and a renderer that sends the changes over the link in
// one piece at every point where the screen must be seen (present(), a
// wait, a cursor placement, the end). Each character handed to write_char
// costs one character time on the link, whatever it becomes on the wire.
// Keys and waits are those of the console it is given, and so is the
// cursor's return at the end of the run.
class TextScreenConsole final : public TextConsole {
public:
    TextScreenConsole(terminal::Console& keyboard, TextScreenLink& link, const terminal::TextState& start,
                      RenderStyle style);

    const TextScreen& screen() const { return screen_; }

    terminal::TextState capture_text_state() override;
    bool key_pending() override { return keyboard_.key_pending(); }
    int read_key() override;
    void reset_text_mode() override;
    void move_cursor(int column, int row) override;
    void wait_ms(unsigned milliseconds) override;
    void wait_seconds(unsigned seconds) override;

    void set_text_window(int left, int top, int right, int bottom) override;
    void set_text_color(int color) override;
    void write_char(std::uint8_t character) override;
    int get_cursor_row() override;
    void copy_screen_block(int left, int top, int right, int bottom, int to_left, int to_top) override;
    void delete_window_line() override;
    void present() override;
    void forget_terminal() override { renderer_.forget_terminal(); }
    void clip_to_terminal(const TerminalSize& size) override { renderer_.fit_terminal(size.columns, size.rows); }
    void replace_screen(int columns, const TerminalSize& size, bool dropped = false) override;

private:
    // Shows every change and lets the time still owed pass.
    void catch_up();

    terminal::Console& keyboard_;
    TextScreenLink& link_;
    terminal::TextState start_{};
    TextScreen screen_;
    RenderStyle style_{};
    ScreenRenderer renderer_;
    std::uint64_t unpaid_character_times_ = 0;
    bool reset_ = false;  // the run has ended: the screen is the terminal's again
    std::string bytes_;  // kept between flushes so its buffer is reused
};

}  // namespace qel::textscreen
