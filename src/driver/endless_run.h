#pragma once

#include <string_view>

#include "common/long_options.h"
#include "common/settings.h"

namespace qel::driver {

// The exit status of an endless run that is refused because nothing but a
// signal could end it.
inline constexpr int status_endless_run_refused = 10;

// What the start sees of where an endless run's frames go and of its keys.
struct EndlessRunSurroundings {
    // The frames go to standard output, and it is a regular file.
    bool frames_into_regular_file = false;
    // A key can end the run for as long as it lasts: qel has a controlling
    // terminal, its foreground is qel's, its keys are not the text, the job
    // was not started as a shell without job control starts `&` commands,
    // and a hang-up of the terminal is not ignored (it would leave the run
    // without a keyboard).
    bool keys_for_the_whole_run = false;
};

// A run of -r or -r0 repeats until a key, and --loop runs until a key.
// Into a regular file such a run writes as fast as the disk takes it, so
// without a key to end it nothing but a signal would (nohup, cron, a
// background job): the file would grow until the disk is full. Such a run
// is refused before anything is written: the message says why, and is
// empty for a run that goes ahead. A counted repeat, a single pass and
// --replace (its lines end it) end by themselves, and a pipe or a terminal
// device (a pole display) is read as it is written: those run.
inline std::string_view endless_run_refusal(const Settings& settings, const LongOptions& options,
                                            const EndlessRunSurroundings& around) {
    if (!around.frames_into_regular_file || around.keys_for_the_whole_run) return {};
    if (options.loop_separator && !options.replace) return "qel: --loop into a file, and no key can end it\n";
    if (settings.repeat_on != 0 && settings.repeat_count == 0)
        return "qel: -r without a count, into a file, and no key can end it: give a count (-rN)\n";
    return {};
}

}  // namespace qel::driver
