#pragma once

#include <array>
#include <string>
#include <string_view>

#include "marquee/input_stream.h"

namespace qel::driver {

// Opens a named input for reading without waiting for a writer (a named
// pipe), so that only the wait for its text waits for it; -1 when it
// cannot be opened or is a directory, which opens on Linux but has no text.
int open_text_input(const std::string& name);

// A file in memory holding `text`, read from its start, for a text given on
// the command line: it is read, rewound and waited for as any file is. -1
// when it cannot be made (errno tells why).
int open_text_in_memory(std::string_view text);

// What the program does while its input has nothing to read yet.
class InputWait {
public:
    virtual ~InputWait() = default;
    // Returns true once `fd` can be read: it has bytes, it has ended, or it
    // failed; false when something has come that ends the wait instead (a
    // key, the screen's report of an end): the input is then given up as ended.
    virtual bool until_readable(int fd) = 0;
};

// The input read as a text stream from a file descriptor: carriage returns
// are dropped and a Ctrl-Z ends the text. Bytes are read through a buffer,
// but a read never waits for the buffer to fill: whatever a pipe or a
// terminal has delivered moves on at once. When nothing has come yet, the
// program waits in `wait`, never blocked inside a read; a descriptor that
// is non-blocking is waited for in the same way.
class TextFile final : public marquee::InputStream {
public:
    // `name` is used to open the file again when it cannot be rewound (a
    // named pipe or device); empty for standard input. Without a `wait`, a
    // read that has to wait waits for the input alone.
    TextFile(int fd, std::string name, InputWait* wait);
    ~TextFile() override;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    bool read_byte(char& byte) override;
    void rewind() override;
    std::string_view take_ready(std::size_t most) override;
    // Bytes in the buffer (a Ctrl-Z that ends the text among them), the end
    // met, or bytes or the end waiting in the descriptor.
    bool at_hand() const override;
    int read_error() const override { return read_error_; }

private:
    bool refill();
    bool wait_until_readable() const;
    // Where the bytes from next_ on stop being text as they stand: the next
    // carriage return or Ctrl-Z in the buffer, or its end.
    std::size_t find_plain_end() const;

    int fd_ = -1;
    std::string name_;
    InputWait* wait_ = nullptr;
    // Not zeroed: only the bytes a read has put there are ever looked at,
    // and a short text touches only the first of its pages.
    std::array<char, 65536> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::size_t plain_end_ = 0;  // the last find_plain_end(); stale once next_ passes it
    bool ended_ = false;
    int read_error_ = 0;  // why the last read failed; 0: it did not
};

}  // namespace qel::driver
