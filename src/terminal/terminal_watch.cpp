/*
 * Turns events counted at signal time into answers that can be polled. The two counters are shared
 * by the whole process, while each question keeps its own last-seen value, so one answer does not
 * use up another's news: a continue noticed by look() still makes taken_back() true and
 * size_changed() query again.
 */
#include "terminal/terminal_watch.h"

#include <csignal>

namespace qel::terminal {

namespace {

volatile std::sig_atomic_t resizes = 0;
volatile std::sig_atomic_t resumes = 0;

}  // namespace

void count_resize() { resizes = resizes + 1; }
void count_resume() { resumes = resumes + 1; }
unsigned resize_count() { return static_cast<unsigned>(resizes); }
unsigned resume_count() { return static_cast<unsigned>(resumes); }

TerminalWatch::TerminalWatch(Terminal* terminal, Clock& clock, bool takes)
    : terminal_(terminal),
      clock_(clock),
      takes_(takes),
      resumes_at_look_(resume_count()),
      resumes_told_(resume_count()),
      resizes_at_size_(resize_count()),
      resumes_at_size_(resume_count()) {
    // The counts were copied before this query, so a resize landing in between still shows as a
    // difference later.
    if (terminal_ != nullptr) size_ = terminal_->size();
    look();  // a job started in the background is in it from the start
}

bool TerminalWatch::look() {
    if (terminal_ == nullptr || !takes_) return false;
    const Clock::TimePoint now = clock_.now();
    const unsigned resumes_now = resume_count();
    const auto interval = ours_at_look_ ? look_interval : background_look_interval;
    // In the background, after a look at 0 ms, a call at 100 ms returns false and one at 250 ms
    // looks; a changed resume count skips the wait.
    if (last_look_ && resumes_now == resumes_at_look_ && now - *last_look_ < interval) return false;
    last_look_ = now;
    const Foreground foreground = terminal_->session().recheck();
    ours_at_look_ = foreground == Foreground::ours;
    // A terminal that is not the controlling one has no foreground to own.
    background_ = foreground == Foreground::another_group;
    resumes_at_look_ = resume_count();  // a take is no news to this look
    return true;
}

bool TerminalWatch::taken_back() {
    const unsigned resumes_now = resume_count();
    // Three resumes since the last call give one true, not three.
    if (resumes_now == resumes_told_) return false;
    resumes_told_ = resumes_now;
    return true;
}

std::optional<Terminal::Size> TerminalWatch::size_changed() {
    const unsigned resizes_now = resize_count();
    const unsigned resumes_now = resume_count();
    if (terminal_ == nullptr || (resizes_now == resizes_at_size_ && resumes_now == resumes_at_size_)) return std::nullopt;
    // These were read before size(), so a signal during the query causes another one next time.
    resizes_at_size_ = resizes_now;
    resumes_at_size_ = resumes_now;
    const Terminal::Size now = terminal_->size();
    // Going from 80 to 100 columns and back between calls reports nothing.
    if (now.columns == size_.columns && now.rows == size_.rows) return std::nullopt;
    size_ = now;
    return now;
}

}  // namespace qel::terminal
