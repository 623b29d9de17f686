#pragma once

#include <string_view>

namespace qel::marquee {

// Where the plain display's bytes go: standard output in the program, a
// string in tests.
class ByteOutput {
public:
    virtual ~ByteOutput() = default;
    virtual void write(std::string_view bytes) = 0;
    // Hands everything written so far to the device.
    virtual void flush() = 0;
};

}  // namespace qel::marquee
