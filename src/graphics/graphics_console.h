#pragma once

#include <functional>

#include "terminal/console.h"

namespace qel::graphics {

// The console services of a graphics run: the keyboard and the clock of the
// text console, plus the break handling the graphics screen needs.
class GraphicsConsole : public terminal::Console {
public:
    // From now on a break (Ctrl-C) is a request for the handler, not the end
    // of the program.
    virtual void set_break_checking() = 0;
    // `handler` runs when a break is noticed, at a key poll or during a
    // wait; the program then ends at once with status 0.
    virtual void install_break_handler(std::function<void()> handler) = 0;
    // False when no key can ever come: no terminal and no window input.
    virtual bool keys_can_come() = 0;
};

}  // namespace qel::graphics
