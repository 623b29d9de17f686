#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "marquee/input_stream.h"

namespace qel::marquee {

// The text without end, for --loop: after its last character come the
// separator and then its first character again, so the window never
// empties. At each end of the text the text is rewound (a file is read
// again, so its changes show), unless `stop_at_end` says to stop (a key):
// then, or when the text failed, or when it comes again with nothing,
// the looped text ends there, before the separator. A last line end of the
// text is left out, so the gap is the separator alone.
class LoopedInput final : public InputStream {
public:
    LoopedInput(InputStream& text, std::string separator, std::function<bool()> stop_at_end)
        : text_(text), separator_(std::move(separator)), stop_at_end_(std::move(stop_at_end)) {}

    bool read_byte(char& byte) override;
    void rewind() override;
    std::string_view take_ready(std::size_t most) override;
    int read_error() const override { return text_.read_error(); }
    bool pc_codes() const override { return text_.pc_codes(); }

    // The looped text has ended because `stop_at_end` said so.
    bool stopped() const { return stopped_; }

private:
    // The text's next byte, but for a last line end.
    bool text_byte(char& byte);

    InputStream& text_;
    std::string separator_;
    std::function<bool()> stop_at_end_;
    std::size_t separator_next_ = std::string::npos;  // npos: not in the separator
    bool held_ = false;  // `held_byte_` was read after a line end and comes next
    char held_byte_ = 0;
    std::size_t loop_bytes_ = 0;  // bytes of the text in this loop
    bool ended_ = false;
    bool stopped_ = false;
};

}  // namespace qel::marquee
