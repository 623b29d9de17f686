#include "terminal/line_pacer.h"

namespace qel::terminal {

namespace {

constexpr unsigned default_baud = 38400;
constexpr std::uint64_t bits_per_character = 10;
constexpr std::uint64_t nanoseconds_per_second = 1'000'000'000;
// How late the output may fall behind its schedule before the schedule is
// restarted from now.
constexpr auto resync_after = std::chrono::milliseconds(100);

}  // namespace

unsigned effective_baud(unsigned reported_baud) { return reported_baud == 0 ? default_baud : reported_baud; }

LinePacer::LinePacer(Clock& clock, unsigned baud) : clock_(clock), baud_(effective_baud(baud)), anchor_(clock.now()) {}

Clock::TimePoint LinePacer::deadline_after(std::uint64_t characters) const {
    // bits / baud seconds, split into whole seconds and the rest so the
    // product never overflows, however long the run.
    const std::uint64_t bits = characters * bits_per_character;
    const std::uint64_t seconds = bits / baud_;
    const std::uint64_t rest_ns = (bits % baud_) * nanoseconds_per_second / baud_;
    return anchor_ + std::chrono::seconds(seconds) + std::chrono::nanoseconds(rest_ns);
}

void LinePacer::wait_for(std::uint64_t characters) {
    const Clock::TimePoint now = clock_.now();
    Clock::TimePoint deadline = deadline_after(sent_ + characters);
    if (now - deadline > resync_after) {
        anchor_ = now;
        sent_ = 0;
        return;
    }
    sent_ += characters;
    if (deadline > now) {
        ++sleeps_;
        clock_.sleep_until(deadline);
    }
}

}  // namespace qel::terminal
