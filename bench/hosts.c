/* Hosts for bench/compare, each a whole process as a user's program would be:
 *   hosts module IN OUT   BMPDitherDLL(IN, OUT), the module's one call
 *   hosts memory IN OUT   a host that holds the picture in memory (IN mapped, as a file a
 *                         host has read or received), the engine's memory call, the result
 *                         written to OUT */
#define _GNU_SOURCE /* MAP_POPULATE */
#include <TarvoskBMPDithering.h>
#include <bmpdither.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>

static BMPDitherPathChar* Utf16(const char* s) {
    /* the bench's names are ASCII */
    size_t n = strlen(s), i;
    BMPDitherPathChar* out = (BMPDitherPathChar*)malloc((n + 1) * sizeof *out);
    if (out == NULL) exit(3);
    for (i = 0; i <= n; ++i) out[i] = (BMPDitherPathChar)(unsigned char)s[i];
    return out;
}

static int Memory(const char* in, const char* out) {
    int fd = open(in, O_RDONLY);
    struct stat st;
    void* data;
    void* result = NULL;
    size_t resultSize = 0;
    bmpdither_error e;
    int rc;
    FILE* f;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) return 2;
    data = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED) return 2;
    rc = bmpdither_memory(data, (size_t)st.st_size, NULL, &result, &resultSize, &e);
    munmap(data, (size_t)st.st_size);
    close(fd);
    if (rc != BMPDITHER_OK) {
        fprintf(stderr, "%s\n", e.reason);
        return 1;
    }
    f = fopen(out, "wb");
    if (f == NULL || fwrite(result, 1, resultSize, f) != resultSize || fclose(f) != 0) return 2;
    bmpdither_free(result);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: hosts module|memory IN OUT\n");
        return 2;
    }
    if (strcmp(argv[1], "module") == 0) return BMPDitherDLL(Utf16(argv[2]), Utf16(argv[3])) == BMPDITHER_OK ? 0 : 1;
    if (strcmp(argv[1], "memory") == 0) return Memory(argv[2], argv[3]);
    return 2;
}
