#include "RleDecode.h"

#include <cstring>

namespace tbd {
namespace {

CStatus Bad(const char* why) { return CStatus::Fail(EStatus::BadPicture, why); }

// Walks the stream once, calling put(x, y, index) for every pixel inside the picture.
// Every step consumes at least two bytes, so the walk always ends.
template <class Put>
CStatus WalkRle(const uint8_t* data, uint64_t size, uint32_t width, uint32_t height, bool rle4, Put put) {
    const char* const kPastLastRow = rle4 ? "RLE4 data writes past the last row" : "RLE8 data writes past the last row";
    uint64_t pos = 0;
    uint32_t x = 0, y = 0;
    while (pos + 2 <= size) {
        const uint32_t count = data[pos];
        const uint32_t value = data[pos + 1];
        pos += 2;
        if (count > 0) {  // encoded run
            if (y >= height) return Bad(kPastLastRow);
            for (uint32_t k = 0; k < count && x < width; ++k, ++x)
                put(x, y, rle4 ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) {  // end of line
            if (y >= height) return Bad(kPastLastRow);
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return CStatus::Success();
        } else if (value == 2) {  // delta
            if (pos + 2 > size) return Bad("RLE data ends inside a delta");
            const uint64_t nx = uint64_t{x} + data[pos];
            const uint64_t ny = uint64_t{y} + data[pos + 1];
            pos += 2;
            if (nx > width || ny >= height) return Bad(rle4 ? "RLE4 delta leaves the picture" : "RLE8 delta leaves the picture");
            x = static_cast<uint32_t>(nx);
            y = static_cast<uint32_t>(ny);
        } else {  // absolute run of `value` pixels, padded to an even byte count
            const uint64_t bytes = rle4 ? (value + 1) / 2 : value;
            const uint64_t padded = (bytes + 1) & ~uint64_t{1};
            if (pos + padded > size) return Bad("RLE data ends inside an absolute run");
            if (y >= height) return Bad(kPastLastRow);
            for (uint32_t k = 0; k < value && x < width; ++k, ++x) {
                const uint8_t b = data[pos + (rle4 ? k / 2 : k)];
                put(x, y, rle4 ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            pos += padded;
        }
    }
    // No end-of-bitmap code: fine only when every row has been written.
    const bool complete = y >= height || (y + 1 == height && x >= width);
    if (!complete) return Bad("RLE data ends before the picture is complete");
    return CStatus::Success();
}

}  // namespace

CStatus DecodeRle(CByteSource& src, const SPixelFormat& f, SDecodedPixels& out) {
    const bool rle4 = f.variant->decoder == EDecoder::Rle4;
    ByteBuffer stream;
    CStatus st = AllocateBuffer(f.pixelBytesAvailable, stream);
    if (!st.ok()) return st;
    if (!src.ReadAt(f.pixelOffset, stream.get(), static_cast<size_t>(f.pixelBytesAvailable)))
        return CStatus::Fail(EStatus::OpenInput, "cannot read the input");

    st = WalkRle(stream.get(), f.pixelBytesAvailable, f.width, f.height, rle4, [](uint32_t, uint32_t, uint32_t) {});
    if (!st.ok()) return st;

    const uint64_t width = f.width;
    ByteBuffer buf;
    if (!(st = AllocateBuffer(width * f.height, buf)).ok()) return st;
    uint8_t* p = buf.get();
    std::memset(p, 0, static_cast<size_t>(width * f.height));
    st = WalkRle(stream.get(), f.pixelBytesAvailable, f.width, f.height, rle4,
                 [&](uint32_t x, uint32_t y, uint32_t v) { p[y * width + x] = static_cast<uint8_t>(v); });
    if (!st.ok()) return st;
    out.pixels = std::move(buf);
    out.form = EPixelForm::Indexed;
    return CStatus::Success();
}

}  // namespace tbd
