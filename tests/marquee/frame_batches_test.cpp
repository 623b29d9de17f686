// The batched frame writer against a buffer that ends right before a page
// the process may not touch: a frame's copy that ran past the room it was
// given would fault at once, where in the middle of the heap it would go
// unseen. A program of its own, since it replaces the array allocation.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "marquee/byte_output.h"
#include "marquee/text_stream_frames.h"

namespace {

// The one array allocation of this size is placed so that it ends where a
// PROT_NONE page begins.
std::size_t guarded_size = 0;
char* guarded_block = nullptr;
char* guarded_mapping = nullptr;
std::size_t guarded_mapping_size = 0;

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace

void* operator new[](std::size_t size) {
    if (guarded_size != 0 && size == guarded_size && guarded_block == nullptr) {
        const std::size_t page = page_size();
        const std::size_t usable = (size + page - 1) / page * page;
        void* mapping = ::mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) throw std::bad_alloc();
        guarded_mapping = static_cast<char*>(mapping);
        guarded_mapping_size = usable + page;
        if (::mprotect(guarded_mapping + usable, page, PROT_NONE) != 0) throw std::bad_alloc();
        guarded_block = guarded_mapping + usable - size;
        return guarded_block;
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete[](void* block) noexcept {
    if (block != nullptr && block == guarded_block) {
        ::munmap(guarded_mapping, guarded_mapping_size);
        guarded_block = nullptr;
        return;
    }
    std::free(block);
}

void operator delete[](void* block, std::size_t /*size*/) noexcept { operator delete[](block); }

namespace qel::marquee {
namespace {

// Keeps what reaches the device; its buffer is the guarded block.
class GuardedOutput final : public ByteOutput {
public:
    explicit GuardedOutput(std::size_t capacity) : ByteOutput(capacity) {}
    std::string written;

private:
    void send(std::string_view bytes) override { written += bytes; }
};

// Every width and a few pauses, in buffers whose size is a whole number of
// frames and one byte either side of it: a batch then ends at the very end
// of the buffer, where a copy with no spare room behind it runs past.
TEST(FrameBatches, NoFrameCopyRunsPastTheBuffer) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += static_cast<char>('a' + i % 26);
    for (std::size_t width = 1; width <= TextStreamFrames::copy_reach; ++width) {
        for (const std::size_t delay : {0U, 1U, 5U}) {
            const std::size_t step = delay + width + TextStreamFrames::window_tail.size();
            for (const std::size_t frames_held : {1U, 3U, 7U}) {
                for (const int off : {-1, 0, 1}) {
                    const std::size_t capacity = frames_held * step + static_cast<std::size_t>(off + 1) - 1U;
                    SCOPED_TRACE(::testing::Message() << "width " << width << ", delay " << delay << ", buffer "
                                                      << capacity);
                    const std::size_t count = 3 * frames_held + 2;
                    std::string expected;
                    for (std::size_t i = 0; i < count; ++i) {
                        expected += std::string(delay, '\r') + text.substr(i, width) + " \r";
                    }
                    guarded_size = capacity;
                    GuardedOutput output(capacity);
                    guarded_size = 0;
                    ASSERT_NE(guarded_block, nullptr) << "the buffer is not the guarded block";
                    TextStreamFrames(output).windows(text.data(), count, width, delay);
                    output.flush();
                    EXPECT_EQ(output.written, expected);
                }
            }
        }
    }
}

}  // namespace
}  // namespace qel::marquee
