/* Hosts for bench/compare, each a whole process as a user's program would be:
 *   hosts module IN OUT   BMPDitherDLL(IN, OUT), the module's one call
 *   hosts memory IN OUT   a host that holds the file in memory: IN read into memory, the
 *                         engine's memory call, the result written to OUT */
#include <TarvoskBMPDithering.h>
#include <bmpdither.h>
#include <stdio.h>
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
    FILE* f = fopen(in, "rb");
    long size;
    unsigned char* data;
    void* result = NULL;
    size_t resultSize = 0;
    bmpdither_error e;
    int rc;
    if (f == NULL || fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) return 2;
    data = (unsigned char*)malloc((size_t)size + 1);
    if (data == NULL || fread(data, 1, (size_t)size, f) != (size_t)size) return 2;
    fclose(f);
    rc = bmpdither_memory(data, (size_t)size, NULL, &result, &resultSize, &e);
    free(data);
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
