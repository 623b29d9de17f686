#pragma once

#include <memory>

#include "console/clock.h"
#include "console/console.h"
#include "console/key_decoder.h"
#include "console/terminal.h"

namespace qel::console {

// The console services on the controlling terminal. Without one (no
// terminal at all) there is no keyboard: no key is ever pending, and the
// screen services do nothing.
class TtyConsole final : public Console {
public:
    struct Options {
        // The text is typed at this same terminal: it stays cooked and echoed,
        // and key polls leave the typed text alone.
        bool text_typed_here = false;
        // The marquee is drawn on this terminal: hide the cursor meanwhile.
        bool hide_cursor = false;
        // The centred window needs the background under the cursor: ask the
        // terminal for its background colour along with the cursor position.
        bool ask_background = false;
    };

    TtyConsole(std::unique_ptr<Terminal> terminal, Clock& clock, Options options);
    ~TtyConsole() override;
    TtyConsole(const TtyConsole&) = delete;
    TtyConsole& operator=(const TtyConsole&) = delete;

    TextState capture_text_state() override;
    bool key_pending() override;
    int read_key() override;
    void reset_text_mode(std::uint8_t mode) override;
    void move_cursor(int column, int row) override;
    void wait_ms(unsigned milliseconds) override;
    void wait_seconds(unsigned seconds) override;

    Terminal* terminal() { return terminal_.get(); }

private:
    // Moves whatever the terminal has sent into the decoder, waiting up to
    // `timeout_ms` for the first byte.
    void pump(int timeout_ms);
    // Asks for the cursor position; waits at most the deadline for the answer.
    std::optional<CursorReport> ask_cursor_position();

    std::unique_ptr<Terminal> terminal_;
    Clock& clock_;
    Options options_;
    KeyDecoder decoder_;
    bool cursor_hidden_ = false;
    Terminal::Size size_{};
};

}  // namespace qel::console
