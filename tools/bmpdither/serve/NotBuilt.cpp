// `bmpdither serve` in a build without libmicrohttpd.
#include <cstdio>

#include "Serve.h"

namespace bmpdither_serve {

int RunServe(int, char**) {
    std::fprintf(stderr, "bmpdither: serve is not built in (it needs libmicrohttpd, libmicrohttpd-dev, at build time)\n");
    return 2;
}

}  // namespace bmpdither_serve
