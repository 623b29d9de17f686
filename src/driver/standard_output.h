#pragma once

#include <string_view>

#include "marquee/byte_output.h"

namespace qel::driver {

// The exit status of a run whose output could not be written.
constexpr int status_write_error = 8;

// Standard output through a large buffer. When the reader has gone (a closed
// pipe, a hung-up terminal) the program ends as a closed pipe ends Unix
// programs, or, when its caller ignores SIGPIPE, as a closed pipe then ends
// them: with a write error. Any other failed write ends the run with "qel: write error: ..."
// on standard error and status_write_error, since output that is lost must
// not pass for success. A descriptor that is non-blocking is waited on until
// it takes more.
class StandardOutput final : public marquee::ByteOutput {
public:
    explicit StandardOutput(int fd = 1);
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

private:
    void send(std::string_view bytes) override;

    int fd_ = 1;
    bool failed_ = false;  // a write failed: the rest is discarded
};

}  // namespace qel::driver
