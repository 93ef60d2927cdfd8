/* A host without any framework: loads the module with dlopen and dithers.
 *   plain_host LIBRARY SAMPLE.bmp OUTPUT.bmp */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static void widen(const char* s, uint16_t* out) {
    while ((*out++ = (uint16_t)(unsigned char)*s++) != 0) {
    }
}

int main(int argc, char** argv) {
    uint16_t in[4096], out[4096];
    void* lib;
    int32_t (*dither)(const uint16_t*, const uint16_t*);
    int32_t rc;
    /* 4095 characters plus the terminator fill the arrays exactly, and widen itself checks no
       length. */
    if (argc != 4 || strlen(argv[2]) >= 4096 || strlen(argv[3]) >= 4096) return 2;
    lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    *(void**)(&dither) = dlsym(lib, "BMPDitherDLL");
    if (!dither) return 1;
    widen(argv[2], in);
    widen(argv[3], out);
    /* The call must come before dlclose, as dither points into the library's code; only the number
       in rc is used afterwards. */
    rc = dither(in, out);
    dlclose(lib);
    printf("plain host: result %ld\n", (long)rc);
    /* 999 is the result code for success. */
    return rc == 999 ? 0 : 1;
}
