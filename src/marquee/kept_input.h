#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "marquee/input_stream.h"

namespace qel::marquee {

// A text that cannot be read again (standard input), kept as it is read so
// that a rewind can give it again from memory, up to `bound` bytes. A text
// longer than that is not kept: it is read on to its end as it comes,
// nothing of it lost, and a rewind is then the text's own: a pipe gives
// nothing more (overflowed() says so, for a message), a file on standard
// input is read again from its start.
class KeptInput final : public InputStream {
public:
    KeptInput(InputStream& text, std::size_t bound) : text_(text), bound_(bound) {}

    bool read_byte(char& byte) override;
    void rewind() override;
    std::string_view take_ready(std::size_t most) override;
    int read_error() const override { return replaying_ ? 0 : text_.read_error(); }
    bool pc_codes() const override { return text_.pc_codes(); }

    // The text was too long to keep, and could not be read again.
    bool overflowed() const { return overflowed_ && !read_again_; }

private:
    void keep(std::string_view bytes);

    InputStream& text_;
    std::size_t bound_ = 0;
    std::string kept_;
    bool overflowed_ = false;
    bool rewound_unkept_ = false;  // a rewind after the overflow, left to the text itself
    bool read_again_ = false;      // and the text gave bytes after it
    bool replaying_ = false;
    std::size_t next_ = 0;  // the next kept byte to give, when replaying
};

}  // namespace qel::marquee
