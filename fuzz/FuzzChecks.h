// The fuzz targets' checks: a broken invariant aborts, so that the fuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "BMPImage.h"

namespace fuzzchecks {

inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A BMP the engine wrote at `depth` bits a pixel loads again and, at 8, holds 0 and 255 only
// (a 1-bit one is held as indices 0 and 1); `back` keeps it for further checks.
inline void CheckTwoLevelBmp(const void* bytes, size_t size, int depth, tbd::CBMPImage& back) {
    Check(back.LoadFromMemory(static_cast<const uint8_t*>(bytes), size) == 1, "the output loads again");
    if (depth != 8) return;
    const uint64_t n = back.PixelCount();
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
        Check(back.m_pPixels[i] == 0 || back.m_pPixels[i] == 255, "pixels are 0 or 255");
}

}  // namespace fuzzchecks
