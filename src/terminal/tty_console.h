#pragma once

#include <memory>
#include <string>

#include "terminal/clock.h"
#include "terminal/console.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal.h"
#include "terminal/terminal_sequences.h"
#include "terminal/terminal_watch.h"

namespace qel::terminal {

// The console services on the controlling terminal. Without one (no
// terminal at all), or while another process group owns its foreground (a
// background job), there is no keyboard: no key is ever pending, nothing is
// asked, and the terminal's modes and cursor are left alone.
class TtyConsole final : public Console {
public:
    struct Options {
        // The text is typed at this same terminal: it stays cooked and echoed,
        // key polls leave the typed text alone, and nothing is asked of the
        // terminal, whose answer would be read along with the text.
        bool text_typed_here = false;
        // The marquee is drawn on this terminal: hide the cursor meanwhile.
        bool hide_cursor = false;
        // The terminal keeps the cursor's place at start (ESC 7), and the
        // cursor goes back there (ESC 8) when the run returns it.
        bool save_cursor = false;
        // The terminal line is cut at the terminal's edge instead of wrapping.
        bool autowrap_off = false;
        // The screen is drawn in colours of its own (the centred window):
        // the attributes go back to normal at the end, and the pen the
        // terminal saved with the cursor's place comes back with it.
        bool draws_in_colour = false;
        // A signal that ends the program clears the line from the place
        // saved at start (save_cursor): the shell's next output starts on a
        // clean line, not over the last frame.
        bool clear_line_at_signal_end = false;
        // The centred window asks the terminal for its background colour and
        // the cursor's place.
        bool ask_terminal = false;
        // The background the terminal's environment tells of (COLORFGBG),
        // taken when the terminal does not answer the question about it.
        std::optional<Rgb> background_hint;
        // The terminal's own sequences; null: xterm's.
        const TerminalSequences* sequences = nullptr;
        // Another program of the pipeline may read this keyboard: the modes
        // stay as they are and no key is read.
        bool leave_keys = false;
        // The terminal is not taken at all: no mode, no key, no screen
        // change, no question (a run in the background of a shell without
        // job control, which shares the terminal's foreground).
        bool leave_terminal = false;
    };

    TtyConsole(std::unique_ptr<Terminal> terminal, Clock& clock, Options options);
    // An answer still awaited gets a short while to come, so that it is
    // never left in the terminal's input for the shell.
    ~TtyConsole() override;
    TtyConsole(const TtyConsole&) = delete;
    TtyConsole& operator=(const TtyConsole&) = delete;

    TextState capture_text_state() override;
    bool key_pending() override;
    int read_key() override;
    void reset_text_mode() override;
    // The place found at start is the cursor's saved place; any other place
    // on the screen is reached by an absolute move. Without a saved place
    // the cursor is left where it is.
    void move_cursor(int column, int row) override;
    void wait_ms(unsigned milliseconds) override;
    void wait_seconds(unsigned seconds) override;

    Terminal* terminal() { return terminal_.get(); }
    // The watcher of the terminal, for the screens drawn on it.
    TerminalWatch& watch() { return *watch_; }

private:
    bool reads_keys() const;
    // Moves whatever the terminal has sent into the decoder, waiting up to
    // `timeout_ms` for the first byte.
    void pump(int timeout_ms);
    // Asks for the background colour and the cursor position; waits at most
    // the deadline for the answers.
    std::optional<CursorReport> ask_terminal();
    // The cursor answer asked for has come (now or before).
    bool answer_arrived();
    // A started sequence (an answer arriving in pieces) that has not gone
    // on for `partial_grace` counts as keys; until then it is held.
    void settle_partial();

    std::unique_ptr<Terminal> terminal_;
    Clock& clock_;
    Options options_;
    const TerminalSequences& sequences_;
    KeyDecoder decoder_;
    std::string undo_;  // what puts the screen changes back
    bool undone_ = false;
    Terminal::Size size_{};
    TextState start_{};
    // A cursor answer is still to come, asked for at `asked_at_`.
    bool answer_outstanding_ = false;
    Clock::TimePoint asked_at_{};
    // Watching from the moment the terminal is first taken.
    std::optional<TerminalWatch> watch_;
    // Key polls come a hundred at a time in a long wait: each looks at the
    // terminal's input again only after `key_look_interval`, which no one
    // can tell from at once.
    static constexpr auto key_look_interval = std::chrono::milliseconds(5);
    std::optional<Clock::TimePoint> last_key_look_;
    bool last_look_found_key_ = false;
    std::optional<Clock::TimePoint> partial_since_;
};

}  // namespace qel::terminal
