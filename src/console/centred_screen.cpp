#include "console/centred_screen.h"

#include "console/centred_window.h"
#include "console/signals.h"

#include <cerrno>
#include <csignal>

namespace qel::console {

TerminalScreenLink::TerminalScreenLink(Terminal* terminal, Clock& clock, bool drawn)
    : terminal_(terminal),
      drawn_(drawn),
      pacer_(clock, terminal != nullptr ? terminal_baud(terminal->fd()) : 0),
      resumes_seen_(resume_count()) {}

bool TerminalScreenLink::taken_back() {
    const unsigned resumes = resume_count();
    if (resumes == resumes_seen_) return false;
    resumes_seen_ = resumes;
    return true;
}

void TerminalScreenLink::send(std::string_view bytes, std::uint64_t character_times) {
    // A window drawn from the background would land among the shell's
    // lines and take its cursor: the job stops, as every background job
    // that writes does under `stty tostop`, and draws the whole window again
    // once it is continued in the foreground. A job the stop does not reach
    // (SIGTTOU ignored, or no shell left to continue it) skips its drawing
    // meanwhile.
    if (!drawn_) {
        pacer_.wait_for(character_times);
        return;
    }
    if (terminal_ != nullptr && !bytes.empty() && !terminal_->in_foreground()) {
        ::kill(0, SIGTTOU);
        pacer_.wait_for(character_times);
        return;
    }
    // A terminal that has hung up (its hang-up ignored, as under nohup) can
    // show nothing more: the run ends as the terminal line's does.
    if (terminal_ != nullptr && !bytes.empty() && terminal_->write(bytes) == EIO) die_of_closed_pipe();
    pacer_.wait_for(character_times);
}

CentredScreen::CentredScreen(Settings& settings, Console& keyboard, Terminal* terminal, Clock& clock,
                             const TextState& saved, Options options)
    : link_(terminal, clock, options.drawn),
      console_(keyboard, link_, saved,
               RenderStyle{.utf8 = options.utf8,
                           .start_background = static_cast<std::uint8_t>((saved.current_attribute >> 4) & 0x07),
                           .normal_attribute = saved.normal_attribute}),
      display_(start_centred_console(settings, saved, console_)) {}

}  // namespace qel::console
