// Runs gray conversion and dither once on a 2048 x 2048 picture of each kind, for counting
// instructions with callgrind (bench/callgrind.sh): kernels [bgr24|indexed8]
#include <cstdio>
#include <cstring>

#include "BMPImage.h"
#include "BenchPictures.h"

int main(int argc, char** argv) {
    const bool colour = argc < 2 || std::strcmp(argv[1], "indexed8") != 0;
    const testsupport::Bytes in = benchpics::Picture(2048, colour);
    tbd::CBMPImage img;
    if (!img.LoadFromMemory(in.data(), in.size())) return 1;
    img.ConvertToGray();
    if (!img.OrderedDither()) return 1;
    std::printf("%s: %d\n", colour ? "bgr24" : "indexed8", img.m_pPixels[12345]);
    return 0;
}
