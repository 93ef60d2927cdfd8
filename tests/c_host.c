/* A plain C host: writes a small 24-bit BMP, dithers it through the public header and checks
 * the result codes and the output's header. Usage: c_host FOLDER */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TarvoskBMPDithering.h"

static void put16(unsigned char* p, unsigned v) { p[0] = (unsigned char)v; p[1] = (unsigned char)(v >> 8); }
static void put32(unsigned char* p, unsigned long v) {
    /* Low byte first whatever the host's own byte order, because BMP header fields are
       little-endian: 150 is stored as 96 00 00 00 in hexadecimal. */
    int i;
    for (i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}
static unsigned long get32(const unsigned char* p) {
    return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 | (unsigned long)p[3] << 24;
}

/* ASCII to UTF-16 code units. */
static void widen(const char* s, BMPDitherPathChar* out) {
    /* The test follows the copy, so the terminating zero is written too; the cast through unsigned
       char keeps bytes above 127 from being sign-extended. */
    while ((*out++ = (BMPDitherPathChar)(unsigned char)*s++) != 0) {
    }
}

int main(int argc, char** argv) {
    char in[4096], out[4096];
    BMPDitherPathChar win[4096], wout[4096];
    /* 54 header bytes, then 8 rows of 4 pixels at 3 bytes each: 150 in all. */
    unsigned char file[54 + 4 * 8 * 3];
    unsigned char head[54];
    FILE* f;
    int32_t rc;
    int i;
    /* sprintf checks no bounds; a folder of at most 4000 characters leaves room for the file name
       in 4096. */
    if (argc != 2 || strlen(argv[1]) > 4000) return 2;
    sprintf(in, "%s/c-in.bmp", argv[1]);
    sprintf(out, "%s/c-out.bmp", argv[1]);

    memset(file, 0, sizeof file);
    file[0] = 'B';
    file[1] = 'M';
    put32(file + 2, sizeof file);
    put32(file + 10, 54);
    put32(file + 14, 40);
    put32(file + 18, 4); /* width: 12-byte rows, no padding */
    put32(file + 22, 8);
    put16(file + 26, 1);
    put16(file + 28, 24);
    for (i = 54; i < (int)sizeof file; ++i) file[i] = (unsigned char)(i * 37);
    f = fopen(in, "wb");
    /* A buffered write can still fail when flushed, so the result of fclose counts as well. */
    if (!f || fwrite(file, 1, sizeof file, f) != sizeof file || fclose(f) != 0) return 3;

    widen(in, win);
    widen(out, wout);
    if (BMPDitherDLL(NULL, wout) != BMPDITHER_E_INVALID_PATH) return 4;
    rc = BMPDitherDLL(win, wout);
    if (rc != BMPDITHER_OK) {
        fprintf(stderr, "BMPDitherDLL returned %ld\n", (long)rc);
        return 5;
    }
    f = fopen(out, "rb");
    if (!f || fread(head, 1, sizeof head, f) != sizeof head) return 6;
    fclose(f);
    /* An 8-bit output has 54 header bytes and 256 palette entries of 4 bytes, hence pixels at
       1078, then 8 rows of 4 bytes. */
    if (head[0] != 'B' || head[1] != 'M' || head[28] != 8 || get32(head + 10) != 1078 || get32(head + 2) != 1078 + 32)
        return 7;
    printf("c host: %s version %s, result %ld\n", out, TARVOSKBMPDITHERING_VERSION_STRING, (long)rc);
    return 0;
}
