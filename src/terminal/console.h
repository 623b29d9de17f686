#pragma once

#include <cstdint>

#include "terminal/text_state.h"

namespace qel::terminal {

// What the program needs of the text console, the keyboard and the clock.
// The real one works on the controlling terminal; tests use fakes.
class Console {
public:
    virtual ~Console() = default;

    // The screen size, the cursor and the colours as they are now.
    virtual TextState capture_text_state() = 0;
    // True when a key can be read; the key stays pending. Only answers.
    virtual bool key_pending() = 0;
    // Takes one key, without echo. Only called after key_pending said yes.
    virtual int read_key() = 0;
    // Back to the normal colours and the whole screen, keeping its contents.
    virtual void reset_text_mode() = 0;
    // 1-based, relative to the text window; outside it, ignored.
    virtual void move_cursor(int column, int row) = 0;
    virtual void wait_ms(unsigned milliseconds) = 0;
    virtual void wait_seconds(unsigned seconds) = 0;
};

}  // namespace qel::terminal
