/* The native side of bench.mjs: bmpdither_pixels on one thread over the same raw RGBA
 * pixels, the best of N runs per method.
 *   native RGBA_FILE WIDTH HEIGHT RUNS CASE... -> one line per case: CASE SECONDS FNV1A
 * A CASE is a method, or METHOD/PRESET for a palette; the gray rule is the package's default,
 * linear. */
#include <bmpdither.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    uint32_t w, h, x;
    int runs, i, r;
    size_t n;
    uint8_t *in, *out;
    FILE* f;
    if (argc < 6) {
        fprintf(stderr, "usage: native RGBA_FILE WIDTH HEIGHT RUNS METHOD...\n");
        return 2;
    }
    w = (uint32_t)strtoul(argv[2], NULL, 10);
    h = (uint32_t)strtoul(argv[3], NULL, 10);
    runs = atoi(argv[4]);
    n = (size_t)w * h;
    in = malloc(n * 4);
    out = malloc(n);
    f = fopen(argv[1], "rb");
    if (in == NULL || out == NULL || f == NULL || fread(in, 4, n, f) != n) return 2;
    fclose(f);
    for (i = 5; i < argc; ++i) {
        bmpdither_options o;
        bmpdither_error e;
        double best = 1e30;
        uint32_t hash = 2166136261u;
        uint8_t colours[768], measured[768];
        unsigned count = 0;
        char method[64];
        const char* preset = strchr(argv[i], '/');
        snprintf(method, sizeof method, "%.*s", preset ? (int)(preset - argv[i]) : (int)strlen(argv[i]), argv[i]);
        bmpdither_options_init(&o);
        o.method = bmpdither_method_from_name(method);
        o.gray = BMPDITHER_GRAY_LINEAR;
        o.threads = 1;
        if (preset != NULL) {
            if (bmpdither_parse_colours(preset + 1, colours, measured, &count, &e) != BMPDITHER_OK) {
                fprintf(stderr, "%s: %s\n", argv[i], e.reason);
                return 1;
            }
            o.colours = colours;
            o.measured_colours = measured;
            o.colour_count = count;
        }
        for (r = 0; r < runs; ++r) {
            double t0 = Now(), t;
            if (bmpdither_pixels(in, BMPDITHER_PIXELS_RGBA32, w, h, (ptrdiff_t)w * 4, &o, out, w, &e) != BMPDITHER_OK) {
                fprintf(stderr, "%s: %s\n", argv[i], e.reason);
                return 1;
            }
            t = Now() - t0;
            if (t < best) best = t;
        }
        for (x = 0; x < n; ++x) hash = (hash ^ out[x]) * 16777619u;
        printf("%s %.6f %08x\n", argv[i], best, hash);
    }
    return 0;
}
