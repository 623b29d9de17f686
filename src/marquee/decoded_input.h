#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "marquee/input_stream.h"
#include "marquee/pc_decoder.h"

namespace qel::marquee {

// A text in another character set, read as the PC codes of its characters:
// the bytes of `source` (a text stream, so carriage returns and Ctrl-Z are
// taken care of there) go through the decoder a read at a time. ASCII at
// hand goes on as it stands, without a copy.
class DecodedInput final : public InputStream {
public:
    DecodedInput(InputStream& source, PcDecoder decoder) : source_(source), decoder_(std::move(decoder)) {}

    bool read_byte(char& byte) override;
    void rewind() override;
    std::string_view take_ready(std::size_t most) override;
    bool at_hand() const override { return ended_ || next_ != decoded_.size() || source_.at_hand(); }
    int read_error() const override { return source_.read_error(); }
    bool pc_codes() const override { return true; }

private:
    // Decodes what the source has at hand, or its next byte, or the end;
    // false once the text has ended and nothing decoded is left.
    bool decode_more();

    InputStream& source_;
    PcDecoder decoder_;
    std::string decoded_;  // codes decoded and not yet taken, from next_ on
    std::size_t next_ = 0;
    bool ended_ = false;
};

}  // namespace qel::marquee
