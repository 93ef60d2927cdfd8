/* Calls BMPDitherDLL on INPUT -> OUTPUT COUNT times and prints each result code, then the
 * number of descriptors this process had open before and after:
 *   module_probe INPUT OUTPUT COUNT        prints "999 999 ... fds 4 4"                     */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TarvoskBMPDithering.h"

static int OpenDescriptors(void) {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    struct dirent* e;
    if (d == NULL) return -1;
    while ((e = readdir(d)) != NULL) n += e->d_name[0] != '.';
    closedir(d);
    return n - 1; /* the one opendir holds */
}

/* ASCII file names only: enough for the tests that use it. */
static BMPDitherPathChar* Wide(const char* s) {
    size_t n = strlen(s), i;
    BMPDitherPathChar* w = malloc((n + 1) * sizeof *w);
    for (i = 0; i <= n; ++i) w[i] = (BMPDitherPathChar)(unsigned char)s[i];
    return w;
}

int main(int argc, char** argv) {
    BMPDitherPathChar *in, *out;
    int count, i, before;
    if (argc != 4) return 2;
    in = Wide(argv[1]);
    out = Wide(argv[2]);
    count = atoi(argv[3]);
    before = OpenDescriptors();
    for (i = 0; i < count; ++i) printf("%ld ", (long)BMPDitherDLL(in, out));
    printf("fds %d %d\n", before, OpenDescriptors());
    free(in);
    free(out);
    return 0;
}
