#include "screens/centred_screen.h"

#include "screens/centred_window.h"
#include "terminal/signals.h"

#include <cerrno>

namespace qel::screens {

TerminalScreenLink::TerminalScreenLink(terminal::Terminal* terminal, terminal::Clock& clock)
    : terminal_(terminal),
      pacer_(clock, terminal != nullptr ? terminal::terminal_baud(terminal->fd()) : 0),
      resumes_seen_(terminal::resume_count()) {}

bool TerminalScreenLink::taken_back() {
    const unsigned resumes = terminal::resume_count();
    if (resumes == resumes_seen_) return false;
    resumes_seen_ = resumes;
    return true;
}

void TerminalScreenLink::send(std::string_view bytes, std::uint64_t character_times) {
    // A terminal that has hung up (its hang-up ignored, as under nohup) can
    // show nothing more: the run ends as the terminal line's does.
    if (terminal_ != nullptr && !bytes.empty() && terminal_->write(bytes) == EIO) terminal::die_of_closed_pipe();
    pacer_.wait_for(character_times);
}

CentredScreen::CentredScreen(const Settings& settings, terminal::Console& keyboard, terminal::Terminal* terminal, terminal::Clock& clock,
                             const terminal::TextState& saved, bool utf8)
    : link_(terminal, clock),
      console_(keyboard, link_, saved,
               textscreen::RenderStyle{.utf8 = utf8,
                           .start_background = static_cast<std::uint8_t>((saved.current_attribute >> 4) & 0x07),
                           .normal_attribute = saved.normal_attribute}),
      display_(start_centred_console(settings, saved, console_).display) {}

}  // namespace qel::screens
