#include "textscreen/text_screen_console.h"

#include <algorithm>
#include <utility>

namespace qel::textscreen {

namespace {
TextScreen screen_at_start(const terminal::TextState& start) {
    TextScreen screen(start.screen_width, start.screen_height, start.current_attribute, start.normal_attribute);
    screen.set_text_window(start.win_left, start.win_top, start.win_right, start.win_bottom);
    screen.move_cursor(start.cursor_column, start.cursor_row);
    return screen;
}
}  // namespace

TextScreenConsole::TextScreenConsole(terminal::Console& keyboard, TextScreenLink& link, const terminal::TextState& start,
                                     RenderStyle style)
    : keyboard_(keyboard),
      link_(link),
      start_(start),
      screen_(screen_at_start(start)),
      style_(style),
      // Where the terminal's cursor stands is not taken from the start state,
      // which only assumes a place when the terminal did not answer in time:
      // the first drawing places the cursor absolutely.
      renderer_(screen_, style, 0, 0) {}

void TextScreenConsole::replace_screen(int columns, const TerminalSize& size, bool dropped) {
    if (dropped) {
        link_.send({}, std::exchange(unpaid_character_times_, 0));
    } else {
        catch_up();
    }
    TextScreen screen(std::max(columns, size.columns), size.rows, screen_.attribute(), start_.normal_attribute);
    screen_ = std::move(screen);
    style_.terminal_columns = size.columns;
    renderer_ = ScreenRenderer(screen_, style_, 0, 0);
}

terminal::TextState TextScreenConsole::capture_text_state() {
    terminal::TextState state = start_;
    const ScreenRect& window = screen_.window();
    state.win_left = static_cast<std::uint16_t>(window.left);
    state.win_top = static_cast<std::uint16_t>(window.top);
    state.win_right = static_cast<std::uint16_t>(window.right);
    state.win_bottom = static_cast<std::uint16_t>(window.bottom);
    state.current_attribute = screen_.attribute();
    state.cursor_column = static_cast<std::uint16_t>(screen_.cursor_column());
    state.cursor_row = static_cast<std::uint16_t>(screen_.cursor_row());
    return state;
}

int TextScreenConsole::read_key() { return keyboard_.read_key(); }

void TextScreenConsole::reset_text_mode() {
    // The mode in use stays, and with it everything on the screen.
    screen_.reset_window();
    catch_up();
    bytes_.clear();
    renderer_.restore_colours(bytes_);
    link_.send(bytes_, 0);
    keyboard_.reset_text_mode();
    reset_ = true;
}

void TextScreenConsole::move_cursor(int column, int row) {
    // After the run the cursor is where the run leaves it, which the reset
    // has taken it to.
    if (reset_) return;
    screen_.move_cursor(column, row);
    present();
}

void TextScreenConsole::wait_ms(unsigned milliseconds) {
    catch_up();
    keyboard_.wait_ms(milliseconds);
}

void TextScreenConsole::wait_seconds(unsigned seconds) {
    catch_up();
    keyboard_.wait_seconds(seconds);
}

void TextScreenConsole::set_text_window(int left, int top, int right, int bottom) {
    screen_.set_text_window(left, top, right, bottom);
}

void TextScreenConsole::set_text_color(int color) { screen_.set_text_color(color); }

void TextScreenConsole::write_char(std::uint8_t character) {
    screen_.write_char(character);
    ++unpaid_character_times_;
}

int TextScreenConsole::get_cursor_row() { return screen_.get_cursor_row(); }

void TextScreenConsole::copy_screen_block(int left, int top, int right, int bottom, int to_left, int to_top) {
    screen_.copy_screen_block(left, top, right, bottom, to_left, to_top);
}

void TextScreenConsole::delete_window_line() { screen_.delete_window_line(); }

void TextScreenConsole::present() {
    bytes_.clear();
    renderer_.render(screen_, bytes_);
    // Nothing to show (a pause's carriage returns at the start of the line):
    // their time is held and passes with the next change, so a pause costs
    // one sleep, not one for every character in it.
    if (bytes_.empty()) return;
    link_.send(bytes_, unpaid_character_times_);
    unpaid_character_times_ = 0;
}

void TextScreenConsole::catch_up() {
    present();
    if (unpaid_character_times_ > 0) {
        link_.send({}, unpaid_character_times_);
        unpaid_character_times_ = 0;
    }
}

}  // namespace qel::textscreen
