#pragma once

#include "console/screen.h"
#include "driver/text_file.h"

namespace qel::driver {

// The program's one wait: while the input has nothing to read, the screen
// shows its latest drawing and is serviced as often as it asks, and a break
// wakes the wait at once. A slow pipe costs next to nothing: the wait sleeps
// in poll until the input, a break or the screen's next service is due.
class ScreenWait final : public InputWait {
public:
    explicit ScreenWait(console::Screen& screen) : screen_(screen) {}
    void until_readable(int fd) override;

private:
    console::Screen& screen_;
};

}  // namespace qel::driver
