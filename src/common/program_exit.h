#pragma once

namespace qel {

// Thrown where the program must end at once with an exit status (a display
// that cannot start, a break in a graphics run). `main` catches it, so every
// guard on the way out restores what it owns before the process ends.
struct ProgramExit {
    int status = 0;
};

}  // namespace qel
