/* The practical limit for the frame stream into a file: a program that does
 * only the work the stream needs and writes exactly the bytes qel writes for
 * a continuous run without repeat (qel -wWIDTH -dDELAY FILE).
 *
 *   limit WIDTH DELAY FILE|-
 *
 * Reads of 64 KB (as much as a pipe holds, and what stays in the cache); one
 * pass that drops carriage returns, stops at Ctrl-Z and turns what a display
 * cannot show into blanks; one copy per frame into a 1 MB buffer; 1 MB
 * writes. The window is the last WIDTH bytes of the line of
 * WIDTH blanks followed by the cleaned text. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { read_size = 1 << 16, out_size = 1 << 20, keep = 256 };

static char out[out_size];
static size_t used;
static char line[keep + read_size];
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

int main(int argc, char **argv) {
    if (argc != 4) return 2;
    const size_t width = (size_t)atoi(argv[1]);
    const long d = atol(argv[2]);
    const size_t delay = d > 0 ? (size_t)d : 0;
    const int fd = strcmp(argv[3], "-") == 0 ? 0 : open(argv[3], O_RDONLY);
    if (fd < 0 || width < 1 || width > 78) return 2;

    memset(line, ' ', width);
    size_t len = width;   /* bytes in line[] */
    size_t shown = 0;     /* frames shown: the window ends at line[base + width - 1] after a frame */
    size_t read_total = 0;
    int ended = 0;
    while (!ended) {
        ssize_t n = read(fd, raw, read_size);
        if (n <= 0) break;
        char *to = line + len;
        for (ssize_t i = 0; i < n; ++i) {
            signed char c = (signed char)raw[i];
            if (c == '\r') continue;
            if (c == 0x1A) { ended = 1; break; }
            if (c < 0x20 && c != 0x07 && c != 0x1B) c = ' ';
            *to++ = (char)c;
        }
        const size_t added = (size_t)(to - (line + len));
        len += added;
        read_total += added;
        /* A frame for every byte after the first: frame k shows line[k .. k+width). */
        for (size_t k = shown + 1; k + width <= len; ++k) frame(line + k, width, delay);
        shown = len - width;
        /* Keep the last width bytes at the front for the next read. */
        memmove(line, line + len - width, width);
        len = width;
        shown = 0;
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
