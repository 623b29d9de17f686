#pragma once

#include "console/line_pacer.h"
#include "console/screen_console.h"
#include "console/terminal.h"
#include "console/text_console.h"

namespace qel::console {

// The screen's bytes to the controlling terminal, paced at its line speed.
// Without a terminal nothing is shown, but the time still passes.
class TerminalScreenLink final : public ScreenLink {
public:
    TerminalScreenLink(Terminal* terminal, Clock& clock);
    void send(std::string_view bytes, std::uint64_t character_times) override;

private:
    Terminal* terminal_ = nullptr;
    LinePacer pacer_;
};

// The text-screen services of the centred window on the controlling
// terminal, with the keys and waits of `keyboard`.
class CentredTerminal {
public:
    CentredTerminal(Console& keyboard, Terminal* terminal, Clock& clock, const TextState& saved, bool utf8);
    CentredTerminal(const CentredTerminal&) = delete;
    CentredTerminal& operator=(const CentredTerminal&) = delete;

    TextConsole& console() { return console_; }

private:
    TerminalScreenLink link_;
    ScreenConsole console_;
};

}  // namespace qel::console
