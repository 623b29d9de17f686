#pragma once

namespace qel::terminal {

// Where the cursor is left when the run ends, whichever way it ends (the
// end of the input, the last pass, a signal, a stop).
struct CursorEndPlace {
    // Where it stood at start; otherwise column 1 of `row`.
    bool start_place = true;
    int row = 0;
    // Then a line feed on that row, the bottom one: the terminal moves up a
    // row, so the cursor ends on a row of its own.
    bool line_feed = false;
    friend bool operator==(const CursorEndPlace&, const CursorEndPlace&) = default;
};

}  // namespace qel::terminal
