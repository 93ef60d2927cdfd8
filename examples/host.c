/* A C host for the library: dithers INPUT into OUTPUT.
 *   host INPUT.bmp OUTPUT.bmp
 * File names are taken as UTF-8 and passed to BMPDitherDLL as UTF-16. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <TarvoskBMPDithering.h>

/* UTF-8 to NUL-terminated UTF-16; returns NULL on bad input. The caller frees. */
static BMPDitherPathChar* utf16_from_utf8(const char* s) {
    size_t n = strlen(s), o = 0, i = 0;
    BMPDitherPathChar* out = malloc((n + 1) * sizeof *out);
    if (!out) return NULL;
    while (i < n) {
        unsigned char c = (unsigned char)s[i];
        unsigned long cp;
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4, k;
        if (i + (size_t)len > n) { free(out); return NULL; }
        cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (k = 1; k < len; ++k) cp = (cp << 6) | ((unsigned char)s[i + (size_t)k] & 0x3Fu);
        i += (size_t)len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[o++] = (BMPDitherPathChar)(0xD800 + (cp >> 10));
            out[o++] = (BMPDitherPathChar)(0xDC00 + (cp & 0x3FF));
        } else {
            out[o++] = (BMPDitherPathChar)cp;
        }
    }
    out[o] = 0;
    return out;
}

int main(int argc, char** argv) {
    BMPDitherPathChar *in, *out;
    int32_t rc;
    if (argc != 3) {
        fprintf(stderr, "usage: %s INPUT.bmp OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    in = utf16_from_utf8(argv[1]);
    out = utf16_from_utf8(argv[2]);
    rc = (in && out) ? BMPDitherDLL(in, out) : BMPDITHER_E_INVALID_PATH;
    free(in);
    free(out);
    if (rc != BMPDITHER_OK) {
        fprintf(stderr, "%s: BMPDitherDLL failed with code %ld\n", argv[0], (long)rc);
        return 1;
    }
    printf("%s written (TarvoskBMPDithering %s)\n", argv[2], TARVOSKBMPDITHERING_VERSION_STRING);
    return 0;
}
