#pragma once

#include <string>

namespace qel::terminal {

// A serial port qel writes its frames to (a pole display on standard
// output), set to a line speed and raw mode for the run: the bytes go out
// as they are, at that speed, whatever `stty` left on the port. Its modes
// come back when the line is dropped (after the frames written have gone
// out), and before a signal ends the program; a stop leaves them, since the
// port is not the shell's terminal. A port killed with SIGKILL keeps them.
class SerialLine {
public:
    explicit SerialLine(int fd) : fd_(fd) {}
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Sets the port to `baud` (one of line_speeds) and raw mode. Empty when
    // done; otherwise why not, with the port as it was.
    std::string take(unsigned baud);

private:
    int fd_ = -1;
    bool taken_ = false;
};

}  // namespace qel::terminal
