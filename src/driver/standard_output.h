#pragma once

#include <vector>
#include <cstddef>

#include "marquee/byte_output.h"

namespace qel::driver {

// Standard output through a large buffer. A write error is ignored, as the
// display does not depend on anyone reading; but when the reader has gone
// (a closed pipe) the program ends as a closed pipe ends Unix programs.
class StandardOutput final : public marquee::ByteOutput {
public:
    explicit StandardOutput(int fd = 1);
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    void write(std::string_view bytes) override;
    void flush() override;

private:
    void send(std::string_view bytes) const;

    int fd_ = 1;
    // Large writes cost the kernel least per byte; allocated once at start.
    std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 20);
    std::size_t used_ = 0;
};

}  // namespace qel::driver
