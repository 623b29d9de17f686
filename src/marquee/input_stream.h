#pragma once

#include <cstddef>
#include <string_view>

namespace qel::marquee {

// The text the marquee shows, read one byte at a time as a text stream:
// carriage returns never arrive, a Ctrl-Z ends the text, and a read that
// delivers nothing (end of input or an error) is the end. Whether the end
// was a failed read is the stream's state, for the run to look at.
class InputStream {
public:
    virtual ~InputStream() = default;
    // Stores the next byte in `byte` and returns true; at the end returns
    // false and leaves `byte` untouched.
    virtual bool read_byte(char& byte) = 0;
    // Starts again from the beginning, forgetting that the end was met.
    virtual void rewind() = 0;
    // The next bytes, at most `most`, when they are already at hand and are
    // text as they stand (no carriage return, no Ctrl-Z among them): they
    // count as read. Empty when the next byte must come from read_byte; the
    // view lasts until the next call on this stream.
    virtual std::string_view take_ready(std::size_t /*most*/) { return {}; }
    // Whether read_byte would answer now, without waiting for the input: a
    // byte or the end (a Ctrl-Z, a closed input) is at hand. A text held in
    // memory always has it; a stream that waits for a pipe or a terminal
    // says so.
    virtual bool at_hand() const { return true; }
    // The system's error number when the text ended because a read failed;
    // 0 at a true end, and before the end.
    virtual int read_error() const { return 0; }
    // Whether the bytes are PC codes decoded from the text's character set,
    // so that codes from 0x80 up are letters to show; otherwise they are the
    // text's own bytes, whose meaning nobody knows.
    virtual bool pc_codes() const { return false; }
};

}  // namespace qel::marquee
