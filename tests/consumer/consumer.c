/* Dithers IN to OUT through the engine, and checks that the engine is the version the module
 * header names: the program the consumer tests, the install test and the package check build. */
#include <TarvoskBMPDithering.h>
#include <bmpdither.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    bmpdither_error e;
    if (argc != 3) return 2;
    if (bmpdither_file(argv[1], argv[2], NULL, &e) != BMPDITHER_OK) {
        fprintf(stderr, "engine: %s\n", e.reason);
        return 1;
    }
    printf("engine %s, module header %s\n", bmpdither_version(), TARVOSKBMPDITHERING_VERSION_STRING);
    return strcmp(bmpdither_version(), TARVOSKBMPDITHERING_VERSION_STRING) == 0 ? 0 : 1;
}
