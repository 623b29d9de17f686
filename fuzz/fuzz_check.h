#pragma once

#include <cstdio>
#include <cstdlib>

namespace qel::fuzzing {

// A broken invariant ends the run with a message, so libFuzzer keeps the
// input that shows it.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace qel::fuzzing
