#include "Orientation.h"

#include <utility>

namespace tbd {

CStatus OrientPlane(int orientation, SGrayPlane& plane) {
    if (orientation < 2 || orientation > 8) return CStatus::Success();
    const uint64_t w = plane.width, h = plane.height;
    const bool swap = orientation >= 5;
    const uint64_t outW = swap ? h : w, outH = swap ? w : h;
    const uint64_t bytes = PlanePixelBytes(plane.colour);
    ByteBuffer shown;
    CStatus st = AllocateBuffer(w * h * bytes, shown);
    if (!st.ok()) return st;
    const uint8_t* s = plane.pixels.get();
    uint8_t* d = shown.get();
    for (uint64_t Y = 0; Y < outH; ++Y) {
        for (uint64_t X = 0; X < outW; ++X) {
            uint64_t x = X, y = Y;  // the stored pixel shown at (X, Y)
            switch (orientation) {
                case 2: x = w - 1 - X; break;
                case 3: x = w - 1 - X; y = h - 1 - Y; break;
                case 4: y = h - 1 - Y; break;
                case 5: x = Y; y = X; break;
                case 6: x = Y; y = h - 1 - X; break;
                case 7: x = w - 1 - Y; y = h - 1 - X; break;
                case 8: x = w - 1 - Y; y = X; break;
                default: break;
            }
            for (uint64_t i = 0; i < bytes; ++i) d[(Y * outW + X) * bytes + i] = s[(y * w + x) * bytes + i];
        }
    }
    plane.pixels = std::move(shown);
    plane.width = static_cast<uint32_t>(outW);
    plane.height = static_cast<uint32_t>(outH);
    if (swap) std::swap(plane.resolution.x, plane.resolution.y);
    return CStatus::Success();
}

}  // namespace tbd
