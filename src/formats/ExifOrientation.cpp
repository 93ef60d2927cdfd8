/*
 * Finds the orientation by walking the TIFF structure inside an APP1 payload, and turns a plane by
 * building a second one pixel by pixel. The two functions share no state: the first one's result
 * is the second one's argument, and 1 means the picture stays as it is.
 */
#include "ExifOrientation.h"

#include <cstring>

namespace tbd {

int ExifOrientation(const uint8_t* p, size_t n) {
    // 14 bytes are the signature's 6 and the TIFF header's 8, so the reads at 2 and 4 below stay
    // inside.
    if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* t = p + 6;  // the TIFF structure; offsets count from here
    const size_t size = n - 6;
    const bool little = t[0] == 'I' && t[1] == 'I';
    if (!little && !(t[0] == 'M' && t[1] == 'M')) return 1;
    // Neither reader checks bounds; callers compare with size first.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(little ? t[at] | t[at + 1] << 8 : t[at] << 8 | t[at + 1]); };
    auto u32 = [&](size_t at) {
        return little ? (uint32_t{t[at]} | uint32_t{t[at + 1]} << 8 | uint32_t{t[at + 2]} << 16 | uint32_t{t[at + 3]} << 24)
                      : (uint32_t{t[at]} << 24 | uint32_t{t[at + 1]} << 16 | uint32_t{t[at + 2]} << 8 | uint32_t{t[at + 3]});
    };
    if (u16(2) != 42) return 1;
    // Held in 64 bits so that adding to an offset near 2^32 cannot wrap past the size checks.
    const uint64_t ifd = u32(4);
    if (ifd + 2 > size) return 1;
    const uint32_t entries = u16(static_cast<size_t>(ifd));
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t e = ifd + 2 + 12 * uint64_t{i};
        if (e + 12 > size) return 1;
        const size_t at = static_cast<size_t>(e);
        if (u16(at) != 0x0112) continue;
        if (u16(at + 2) != 3 || u32(at + 4) != 1) return 1;  // one SHORT
        // A single SHORT fills the first two of the value field's four bytes, in either byte
        // order.
        const uint32_t v = u16(at + 8);
        return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
    return 1;
}

CStatus OrientPlane(int orientation, SGrayPlane& plane) {
    if (orientation < 2 || orientation > 8) return CStatus::Success();
    const uint64_t w = plane.width, h = plane.height;
    const bool swap = orientation >= 5;
    const uint64_t outW = swap ? h : w, outH = swap ? w : h;
    ByteBuffer shown;
    // The plane is changed only after this succeeds, so a failure leaves it whole.
    CStatus st = AllocateBuffer(w * h, shown);
    if (!st.ok()) return st;
    const uint8_t* s = plane.pixels.get();
    uint8_t* d = shown.get();
    for (uint64_t Y = 0; Y < outH; ++Y) {
        for (uint64_t X = 0; X < outW; ++X) {
            uint64_t x = X, y = Y;  // the stored pixel shown at (X, Y)
            // With orientation 6 and 3x2 stored, (0, 0) shows x = 0, y = 1, which is s[3]: the
            // left column, read upwards, becomes the top row.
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
            d[Y * outW + X] = s[y * w + x];
        }
    }
    plane.pixels = std::move(shown);
    plane.width = static_cast<uint32_t>(outW);
    plane.height = static_cast<uint32_t>(outH);
    return CStatus::Success();
}

}  // namespace tbd
