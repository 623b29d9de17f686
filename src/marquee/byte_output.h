#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace qel::marquee {

// Where the plain display's bytes go: standard output in the program, a
// string in tests. Bytes collect in a buffer and reach the device when the
// buffer is full or flushed. Appending is an inline copy, so a frame costs no
// call through the interface; only a full buffer does.
class ByteOutput {
public:
    virtual ~ByteOutput() = default;
    ByteOutput(const ByteOutput&) = delete;
    ByteOutput& operator=(const ByteOutput&) = delete;

    void write(std::string_view bytes) {
        if (bytes.size() <= room()) {
            append(bytes);
        } else {
            write_through(bytes);
        }
    }
    // `first` and then `second`, as one write.
    void write(std::string_view first, std::string_view second) {
        if (first.size() + second.size() <= room()) {
            append(first);
            append(second);
        } else {
            write(first);
            write(second);
        }
    }
    // `count` copies of `byte`.
    void write_repeated(char byte, std::size_t count) {
        while (count > 0) {
            if (room() == 0) {
                flush();
            }
            const std::size_t n = count < room() ? count : room();
            std::memset(next_, byte, n);
            next_ += n;
            count -= n;
        }
    }
    // Hands everything written so far to the device.
    void flush() {
        const std::string_view bytes = pending();
        next_ = buffer_.get();
        if (!bytes.empty()) {
            send(bytes);
            grow_after(bytes.size());
        }
    }
    // The device has refused bytes; what follows is dropped.
    virtual bool failed() const { return false; }
    // Writing in place, for frames made straight in the buffer: the room
    // after what is written, at least `least` bytes of it (what is held goes
    // to the device first when less is left), or an empty span when the
    // whole buffer is smaller. `wrote` then counts the bytes put there.
    std::span<char> room_for(std::size_t least) {
        if (room() < least) {
            flush();
            if (room() < least) grow();
        }
        return room() >= least ? std::span<char>(next_, room()) : std::span<char>();
    }
    void wrote(std::size_t count) { next_ += count; }
    // What is written and not yet handed to the device.
    std::string_view pending() const {
        return std::string_view(buffer_.get(), static_cast<std::size_t>(next_ - buffer_.get()));
    }

    // The first writes are of at most `first_write_size`, made from the
    // same first pages of the buffer, until 8 times as much has gone (or the
    // whole buffer's size, when that is less). A short run then touches 4
    // pages of the buffer, not up to 64 (each first touch is a page fault,
    // which costs about as much as writing the page out); a long one has
    // whole buffers from then on.
    static constexpr std::size_t first_write_size = std::size_t{1} << 14;
    static constexpr std::size_t first_writes_bytes = 8 * first_write_size;

protected:
    // Writes of up to `capacity` bytes, after the first ones. The buffer is
    // left as the allocator gives it: pages that are never written cost
    // nothing.
    explicit ByteOutput(std::size_t capacity)
        : buffer_(new char[capacity]),
          end_(buffer_.get() + std::min(capacity, first_write_size)),
          next_(buffer_.get()),
          full_capacity_(capacity) {}
    // Takes all of `bytes` to the device.
    virtual void send(std::string_view bytes) = 0;

private:
    std::size_t capacity() const { return static_cast<std::size_t>(end_ - buffer_.get()); }
    std::size_t room() const { return static_cast<std::size_t>(end_ - next_); }
    void append(std::string_view bytes) {
        std::memcpy(next_, bytes.data(), bytes.size());
        next_ += bytes.size();
    }
    // More than the buffer has room for: what is held goes first; a write
    // larger than the whole buffer goes to the device as it is.
    void write_through(std::string_view bytes) {
        flush();
        if (bytes.size() > capacity()) {
            send(bytes);
        } else {
            append(bytes);
        }
    }

    // The whole buffer in use, once the first writes are done (or a frame
    // needs more room than they leave).
    void grow_after(std::size_t sent) {
        if (capacity() < full_capacity_ &&
            (sent_in_first_writes_ += sent) >= std::min(full_capacity_, first_writes_bytes)) {
            grow();
        }
    }
    void grow() { end_ = buffer_.get() + full_capacity_; }

    std::unique_ptr<char[]> buffer_;
    char* end_ = nullptr;
    char* next_ = nullptr;
    std::size_t full_capacity_ = 0;
    std::size_t sent_in_first_writes_ = 0;  // bytes handed over by the first writes
};

}  // namespace qel::marquee
