#pragma once

namespace qel::marquee {

// The text the marquee shows, read one byte at a time as a text stream:
// carriage returns never arrive, a Ctrl-Z ends the text, and a read that
// delivers nothing (end of input or an error) is the end.
class InputStream {
public:
    virtual ~InputStream() = default;
    // Stores the next byte in `byte` and returns true; at the end returns
    // false and leaves `byte` untouched.
    virtual bool read_byte(char& byte) = 0;
    // Starts again from the beginning, forgetting that the end was met.
    virtual void rewind() = 0;
};

}  // namespace qel::marquee
