#!/bin/sh
# Compiles a program that uses both public headers as C89, C99, C11 and C++11, C++17, C++20
# with every warning an error, and links and runs the C11 and C++ ones against the libraries.
#   header_test.sh INCLUDE_DIR LIBRARY_DIR WORK_DIR SAMPLE.bmp
set -eu
inc=$1 libdir=$2 work=$3 sample=$4
rm -rf "$work"
mkdir -p "$work"
cat > "$work/use.c" <<'C'
#include <TarvoskBMPDithering.h>
#include <bmpdither.h>
#include <stdio.h>

int main(int argc, char** argv) {
    bmpdither_options o;
    bmpdither_error e;
    int rc;
    bmpdither_options_init(&o);
    o.method = BMPDITHER_METHOD_MODULE;
    if (argc != 3) return 2;
    rc = bmpdither_file(argv[1], argv[2], &o, &e);
    if (rc != BMPDITHER_OK) fprintf(stderr, "%s: %s\n", bmpdither_strerror(rc), e.reason);
#if (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L) || defined(__cplusplus)
    /* the module, with a path literal of its own character type */
    if (BMPDitherDLL(BMPDITHER_PATH("module-in.bmp"), BMPDITHER_PATH("module-out.bmp")) != BMPDITHER_OK) return 3;
#endif
    return rc == BMPDITHER_OK ? 0 : 1;
}
C
cp "$work/use.c" "$work/use.cpp"
cp "$sample" "$work/module-in.bmp"
flags="-Wall -Wextra -pedantic -Werror -I$inc"
for std in c89 c99 c11; do
  # shellcheck disable=SC2086
  cc -std=$std $flags "$work/use.c" -L"$libdir" -lbmpdither -ltarvoskbmpdithering -Wl,-rpath,"$libdir" -o "$work/use-$std"
done
for std in c++11 c++17 c++20; do
  # shellcheck disable=SC2086
  c++ -std=$std $flags "$work/use.cpp" -L"$libdir" -lbmpdither -ltarvoskbmpdithering -Wl,-rpath,"$libdir" -o "$work/use-$std"
done
cd "$work"
for program in use-c89 use-c11 use-c++11 use-c++20; do
  rm -f module-out.bmp
  "./$program" "$sample" "$program.bmp"
done
cmp use-c89.bmp use-c++20.bmp
cmp module-out.bmp use-c11.bmp
echo "headers compile as C89, C99, C11, C++11, C++17 and C++20"
