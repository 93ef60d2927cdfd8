/* The true floor of a picture's job: what reading the input and writing an output of the
 * output's size take, with nothing done in between. Reads IN in 1 MiB blocks and writes SIZE
 * bytes to OUT in 1 MiB blocks, as a tool that streams its picture does at best.
 *
 *     bench_floor IN OUT SIZE
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 1 << 20 };

static int Fail(const char* what, const char* path) {
    perror(path);
    fprintf(stderr, "bench_floor: cannot %s %s\n", what, path);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: bench_floor IN OUT SIZE\n");
        return 2;
    }
    char* end = NULL;
    unsigned long long size = strtoull(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0') {
        fprintf(stderr, "bench_floor: SIZE must be a byte count\n");
        return 2;
    }
    static unsigned char block[kBlock];
    const int in = open(argv[1], O_RDONLY);
    if (in < 0) return Fail("open", argv[1]);
    for (;;) {
        const ssize_t n = read(in, block, sizeof block);
        if (n < 0) return Fail("read", argv[1]);
        if (n == 0) break;
    }
    close(in);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return Fail("create", argv[2]);
    memset(block, 0, sizeof block);
    while (size > 0) {
        const size_t want = size < kBlock ? (size_t)size : kBlock;
        const ssize_t n = write(out, block, want);
        if (n <= 0) return Fail("write", argv[2]);
        size -= (unsigned long long)n;
    }
    if (close(out) != 0) return Fail("close", argv[2]);
    return 0;
}
