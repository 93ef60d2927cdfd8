/* What the format libraries alone take, for bench/compare's PNG and JPEG targets: each reads
 * the whole file into memory first (as a host that holds the picture would), then
 *   decode_hosts inflate IN.png   inflates the IDAT stream with zlib (its Adler-32 checked, as
 *                                 zlib checks it), into a small buffer used again and again
 *   decode_hosts jpeg IN.jpg      decodes the picture to RGB rows with libjpeg-turbo, one row
 *                                 buffer used again and again
 * and prints the bytes or rows it made. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
/* jpeglib.h needs size_t and FILE first */
#include <jpeglib.h>

static unsigned char* ReadWhole(const char* path, size_t* n) {
    FILE* f = fopen(path, "rb");
    unsigned char* b;
    long size;
    if (f == NULL || fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) exit(2);
    b = (unsigned char*)malloc((size_t)size + 1);
    if (b == NULL || fread(b, 1, (size_t)size, f) != (size_t)size) exit(2);
    fclose(f);
    *n = (size_t)size;
    return b;
}

static unsigned long Be32(const unsigned char* p) {
    return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
}

static int Inflate(const unsigned char* b, size_t n) {
    static unsigned char out[1 << 16];
    z_stream z;
    size_t pos = 8;
    unsigned long long total = 0;
    int r = Z_OK;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return 1;
    while (pos + 12 <= n && r != Z_STREAM_END) {
        const unsigned long len = Be32(b + pos);
        if (len > n - pos - 12) return 1;
        if (memcmp(b + pos + 4, "IDAT", 4) == 0) {
            z.next_in = (unsigned char*)b + pos + 8;
            z.avail_in = (uInt)len;
            while (z.avail_in > 0 && r != Z_STREAM_END) {
                z.next_out = out;
                z.avail_out = sizeof out;
                r = inflate(&z, Z_NO_FLUSH);
                if (r != Z_OK && r != Z_STREAM_END) return 1;
                total += sizeof out - z.avail_out;
            }
        }
        pos += 12 + len;
    }
    inflateEnd(&z);
    printf("%llu bytes\n", total);
    return r == Z_STREAM_END ? 0 : 1;
}

static int Jpeg(const unsigned char* b, size_t n) {
    struct jpeg_decompress_struct c;
    struct jpeg_error_mgr e;
    JSAMPROW rows[1];
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, b, (unsigned long)n);
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    rows[0] = (JSAMPROW)malloc((size_t)c.output_width * 3);
    while (c.output_scanline < c.output_height) jpeg_read_scanlines(&c, rows, 1);
    jpeg_finish_decompress(&c);
    printf("%u rows\n", (unsigned)c.output_height);
    jpeg_destroy_decompress(&c);
    return 0;
}

int main(int argc, char** argv) {
    size_t n = 0;
    unsigned char* b;
    if (argc != 3) {
        fprintf(stderr, "usage: decode_hosts inflate|jpeg IN\n");
        return 2;
    }
    b = ReadWhole(argv[2], &n);
    if (strcmp(argv[1], "inflate") == 0) return Inflate(b, n);
    if (strcmp(argv[1], "jpeg") == 0) return Jpeg(b, n);
    return 2;
}
