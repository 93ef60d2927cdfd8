// Runs the library's in-memory path on test bytes.
#pragma once

#include "BMPImage.h"
#include "BmpBuilder.h"
#include "DitherJob.h"

namespace testsupport {

struct RunResult {
    tbd::CStatus status;
    Bytes output;  // the saved file, when everything succeeded
};

inline RunResult DitherInMemory(const Bytes& input) {
    RunResult r;
    tbd::CBMPImage img;
    if (!img.LoadFromMemory(input.data(), input.size())) {
        r.status = img.GetLastStatus();
        return r;
    }
    r.status = tbd::DitherImage(img);
    if (r.status.ok() && !img.SaveToMemory(r.output)) r.status = img.GetLastStatus();
    return r;
}

// Pixel bytes of an 8-bit output (rows unpadded), read by hand from the file bytes.
inline Bytes OutputPixels(const Bytes& file) {
    const int32_t w = static_cast<int32_t>(Get32(file, 18));
    int32_t h = static_cast<int32_t>(Get32(file, 22));
    if (h < 0) h = -h;
    const size_t stride = (static_cast<size_t>(w) + 3) / 4 * 4;
    const size_t off = Get32(file, 10);
    Bytes px;
    for (int32_t y = 0; y < h; ++y)
        px.insert(px.end(), file.begin() + static_cast<long>(off + static_cast<size_t>(y) * stride),
                  file.begin() + static_cast<long>(off + static_cast<size_t>(y) * stride + static_cast<size_t>(w)));
    return px;
}

}  // namespace testsupport
