/* The write floor: what it costs to write BYTES bytes to standard output
 * from a filled buffer, CHUNK bytes a write (give qel's own write size).
 * What qel takes beyond this is what making the frames costs.
 *
 *   write_floor BYTES CHUNK
 */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    unsigned long long left = strtoull(argv[1], NULL, 10);
    const size_t chunk = (size_t)strtoull(argv[2], NULL, 10);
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
