#pragma once

#include <array>
#include <functional>
#include <string>

#include "marquee/input_stream.h"

namespace qel::driver {

// The input read as a text stream from a file descriptor: carriage returns
// are dropped and a Ctrl-Z ends the text. Bytes are read through a buffer,
// but a read never waits for the buffer to fill: whatever a pipe or a
// terminal has delivered moves on at once.
class TextFile final : public marquee::InputStream {
public:
    // `name` is used to open the file again when it cannot be rewound (a
    // named pipe or device); empty for standard input. `before_waiting` runs
    // when the next read would block, so held-back output goes out first.
    TextFile(int fd, std::string name, std::function<void()> before_waiting);
    ~TextFile() override;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    bool read_byte(char& byte) override;
    void rewind() override;
    std::string_view take_ready(std::size_t most) override;

private:
    bool refill();
    // Where the bytes from next_ on stop being text as they stand: the next
    // carriage return or Ctrl-Z in the buffer, or its end.
    std::size_t find_plain_end() const;

    int fd_ = -1;
    std::string name_;
    std::function<void()> before_waiting_;
    std::array<char, 65536> buffer_{};
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::size_t plain_end_ = 0;  // the last find_plain_end(); stale once next_ passes it
    bool ended_ = false;
};

}  // namespace qel::driver
