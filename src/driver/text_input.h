#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "common/long_options.h"
#include "common/settings.h"
#include "driver/text_file.h"
#include "marquee/decoded_input.h"
#include "marquee/input_stream.h"
#include "marquee/kept_input.h"
#include "marquee/pc_decoder.h"
#include "marquee/replaced_input.h"

namespace qel::driver {

// The text the run shows, from its descriptor on: the text file, read as
// the PC codes of its characters when its character set was given, then
// kept in memory to show again (--loop of standard input, which cannot be
// read again) or replaced by each new line (--replace).
class TextInput {
public:
    TextInput(int fd, const Settings& settings, const LongOptions& options, InputWait& wait,
              std::optional<marquee::PcDecoder> decoder);
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    marquee::InputStream& stream() { return *stream_; }
    // Whether --replace's lines have ended, which ends the loop; null
    // without --replace.
    std::function<bool()> loop_ends();
    // Why the text ended, when a read failed; 0 otherwise.
    int read_error() const { return file_.read_error(); }
    // What of standard input was too long to keep, as the message for the
    // end of the run; empty when nothing was.
    std::string_view not_kept() const;

private:
    TextFile file_;
    std::optional<marquee::DecodedInput> decoded_;
    std::optional<marquee::KeptInput> kept_;
    std::optional<marquee::ReplacedInput> replaced_;
    marquee::InputStream* stream_ = nullptr;
};

}  // namespace qel::driver
