#include "LinearLight.h"

#include <cmath>

namespace tbd {
namespace {

double Decode(double coded) { return coded <= 0.04045 ? coded / 12.92 : std::pow((coded + 0.055) / 1.055, 2.4); }

// Encoding by table: the linear range cut into kBuckets equal buckets. Two adjacent code
// boundaries are at least 1 / (255 x 12.92) apart (at black, where the curve is steepest in
// this direction), more than a bucket's width, so a bucket holds at most one boundary: the
// code at the bucket's low end, plus one past that boundary.
constexpr int kBuckets = 1 << 16;

struct SEncoder {
    float boundary[256];       // boundary[c]: the linear value from which code c + 1 starts; [255] never reached
    uint8_t low[kBuckets + 1];  // the code of each bucket's low end

    SEncoder() {
        for (int c = 0; c < 255; ++c) boundary[c] = static_cast<float>(Decode((c + 0.5) / 255.0));
        boundary[255] = 2.0f;
        int code = 0;
        for (int b = 0; b <= kBuckets; ++b) {
            const float v = static_cast<float>(b) / kBuckets;
            while (code < 255 && v >= boundary[code]) ++code;
            low[b] = static_cast<uint8_t>(code);
        }
    }

    uint8_t Encode(float v) const {
        if (!(v > 0.0f)) return 0;  // NaN too
        if (v >= 1.0f) return 255;
        int c = low[static_cast<int>(v * kBuckets)];
        if (c > 0 && v < boundary[c - 1]) --c;  // the product rounded up into the next bucket
        return static_cast<uint8_t>(c + (v >= boundary[c] ? 1 : 0));
    }
};

const SEncoder& Encoder() {
    static const SEncoder encoder;
    return encoder;
}

struct SDecoder {
    float linear[256];
    SDecoder() {
        for (int c = 0; c < 256; ++c) linear[c] = static_cast<float>(Decode(c / 255.0));
    }
};

}  // namespace

const float* SrgbToLinearTable() {
    static const SDecoder decoder;
    return decoder.linear;
}

void LinearToSrgb(const float* linear, uint8_t* out, size_t n) { LinearToSrgbStrided(linear, out, n, 1); }

void LinearToSrgbStrided(const float* linear, uint8_t* out, size_t n, size_t step) {
    const SEncoder& e = Encoder();
    for (size_t i = 0; i < n; ++i) out[i * step] = e.Encode(linear[i]);
}

}  // namespace tbd
