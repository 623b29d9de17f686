/* The write floor: what it costs to write BYTES bytes to standard output
 * from a filled buffer, CHUNK bytes a write. Into a pipe, PIPE_SIZE (when
 * given and not 0) enlarges the pipe first, as far as the system allows.
 * What qel takes beyond the best of these is what making the frames costs.
 *
 *   write_floor BYTES CHUNK [PIPE_SIZE]
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) return 2;
    unsigned long long left = strtoull(argv[1], NULL, 10);
    const size_t chunk = (size_t)strtoull(argv[2], NULL, 10);
    const int pipe_size = argc == 4 ? atoi(argv[3]) : 0;
    if (pipe_size > 0 && fcntl(1, F_SETPIPE_SZ, pipe_size) < 0) return 3;
    char *const buffer = malloc(chunk);
    if (chunk == 0 || buffer == NULL) return 2;
    memset(buffer, 'x', chunk);
    while (left > 0) {
        const size_t n = left < chunk ? (size_t)left : chunk;
        size_t done = 0;
        while (done < n) {
            const ssize_t w = write(1, buffer + done, n - done);
            if (w <= 0) return 1;
            done += (size_t)w;
        }
        left -= n;
    }
    return 0;
}
