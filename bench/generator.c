/* The frame stream made with only the work it needs: a program that writes
 * exactly the bytes qel writes for a continuous run without repeat
 * (qel -wWIDTH -dDELAY FILE), and does nothing else.
 *
 *   generator WIDTH DELAY FILE|-
 *
 * Reads of 64 KB; carriage returns dropped and a Ctrl-Z ending the text, found
 * with memchr; the cleaning a branch-free pass over each run of plain bytes;
 * one fixed-size copy a frame (the window's bytes and whatever follows them,
 * the frame's blank and return written over the excess) into a 256 KiB
 * buffer, written whole as qel writes. The window is the last WIDTH bytes of
 * the line of WIDTH blanks followed by the cleaned text. Into /dev/null it
 * measures what making the frames costs at least. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { read_size = 1 << 16, out_size = 1 << 18, keep = 256, slack = 80 };

static char out[out_size + slack];
static size_t used;
static char line[keep + read_size + slack];
static char raw[read_size];

static void drain(void) {
    size_t done = 0;
    while (done < used) {
        ssize_t n = write(1, out + done, used - done);
        if (n <= 0) exit(1);
        done += (size_t)n;
    }
    used = 0;
}

static void returns(size_t n) {
    while (n > 0) {
        if (used == out_size) drain();
        size_t k = out_size - used < n ? out_size - used : n;
        memset(out + used, '\r', k);
        used += k;
        n -= k;
    }
}

static void frame(const char *text, size_t n, size_t delay) {
    returns(delay);
    if (used + n + 2 > out_size) drain();
    memcpy(out + used, text, n);
    out[used + n] = ' ';
    out[used + n + 1] = '\r';
    used += n + 2;
}

/* Frames k = 1 .. count of the line: frame k shows line[k .. k + width). */
#define FRAMES_COPYING(size)                                                   \
    static void frames_##size(const char *from, size_t count, size_t width) { \
        const size_t step = width + 2;                                         \
        while (count > 0) {                                                    \
            if (out_size - used < step) drain();                               \
            size_t fit = (out_size - used) / step;                             \
            if (fit > count) fit = count;                                      \
            char *to = out + used;                                             \
            for (size_t k = 1; k <= fit; ++k) {                                \
                memcpy(to, from + k, size);                                    \
                to[width] = ' ';                                               \
                to[width + 1] = '\r';                                          \
                to += step;                                                    \
            }                                                                  \
            used += fit * step;                                                \
            from += fit;                                                       \
            count -= fit;                                                      \
        }                                                                      \
    }
FRAMES_COPYING(8)
FRAMES_COPYING(16)
FRAMES_COPYING(32)
FRAMES_COPYING(48)
FRAMES_COPYING(64)
FRAMES_COPYING(80)

static void frames(const char *from, size_t count, size_t width, size_t delay) {
    if (delay > 0) {
        for (size_t k = 1; k <= count; ++k) frame(from + k, width, delay);
    } else if (width <= 8) {
        frames_8(from, count, width);
    } else if (width <= 16) {
        frames_16(from, count, width);
    } else if (width <= 32) {
        frames_32(from, count, width);
    } else if (width <= 48) {
        frames_48(from, count, width);
    } else if (width <= 64) {
        frames_64(from, count, width);
    } else {
        frames_80(from, count, width);
    }
}

/* What a display cannot show becomes a blank: control bytes other than BEL
 * and ESC, and everything from 0x80 up. */
static char cleaned(char byte) {
    const unsigned char c = (unsigned char)byte;
    const int keep_it = ((c >= 0x20) & (c < 0x80)) | (c == 0x07) | (c == 0x1B);
    return keep_it ? byte : ' ';
}

/* In blocks of 16 through a copy of their own, which the compiler turns
 * into vector code; then the rest byte by byte. */
static void clean(char *to, const char *from, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        char block[16];
        memcpy(block, from + i, 16);
        for (size_t j = 0; j < 16; ++j) block[j] = cleaned(block[j]);
        memcpy(to + i, block, 16);
    }
    for (; i < n; ++i) to[i] = cleaned(from[i]);
}

int main(int argc, char **argv) {
    if (argc != 4) return 2;
    const size_t width = (size_t)atoi(argv[1]);
    const long d = atol(argv[2]);
    const size_t delay = d > 0 ? (size_t)d : 0;
    const int fd = strcmp(argv[3], "-") == 0 ? 0 : open(argv[3], O_RDONLY);
    if (fd < 0 || width < 1 || width > 78) return 2;

    memset(line, ' ', width);
    size_t len = width;  /* bytes in line[] */
    size_t read_total = 0;
    int ended = 0;
    while (!ended) {
        ssize_t n = read(fd, raw, read_size);
        if (n <= 0) break;
        const char *from = raw, *const end = raw + n;
        char *to = line + len;
        while (from < end) {
            const char *cr = memchr(from, '\r', (size_t)(end - from));
            const char *stop = cr != NULL ? cr : end;
            const char *z = memchr(from, 0x1A, (size_t)(stop - from));
            if (z != NULL) {
                stop = z;
                ended = 1;
            }
            clean(to, from, (size_t)(stop - from));
            to += stop - from;
            if (ended) break;
            from = stop + (cr != NULL);
        }
        const size_t added = (size_t)(to - (line + len));
        len += added;
        read_total += added;
        frames(line, len - width, width, delay);
        /* Keep the last width bytes at the front for the next read. */
        memmove(line, line + len - width, width);
        len = width;
    }
    /* The scroll-out: line[len - width ...] is the window of the last frame. */
    const char *rest = line + len - width + 1;  /* the last width - 1 bytes */
    size_t rest_len = width - 1;
    size_t steps = width;
    char filled[80];
    if (read_total + 1 < width) {
        /* The text ended inside the scroll-in: its entry slot becomes a blank. */
        memcpy(filled, rest, rest_len);
        filled[rest_len] = ' ';
        rest = filled;
        rest_len = width;
    } else if (width == 1) {
        /* A one-character window keeps nothing; only an empty text shows its blank. */
        rest = " ";
        rest_len = read_total == 0 ? 1 : 0;
        steps = rest_len;
    }
    for (size_t i = 0; i < steps; ++i) {
        const size_t n = i < rest_len ? rest_len - i : 0;
        frame(rest + (rest_len - n), n, delay);
        returns(i);
    }
    drain();
    return 0;
}
