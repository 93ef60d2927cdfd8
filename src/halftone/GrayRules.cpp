#include "GrayRules.h"

#include <vector>

#include "VectorClones.h"

namespace tbd {
namespace {

// round(65535 x linear light) of each sRGB value, from the sRGB transfer function.
constexpr uint16_t kLinear[256] = {
    0, 20, 40, 60, 80, 99, 119, 139, 159, 179, 199, 219, 241, 264, 288, 313,
    340, 367, 396, 427, 458, 491, 526, 562, 599, 637, 677, 718, 761, 805, 851, 898,
    947, 997, 1048, 1101, 1156, 1212, 1270, 1330, 1391, 1453, 1517, 1583, 1651, 1720, 1790, 1863,
    1937, 2013, 2090, 2170, 2250, 2333, 2418, 2504, 2592, 2681, 2773, 2866, 2961, 3058, 3157, 3258,
    3360, 3464, 3570, 3678, 3788, 3900, 4014, 4129, 4247, 4366, 4488, 4611, 4736, 4864, 4993, 5124,
    5257, 5392, 5530, 5669, 5810, 5953, 6099, 6246, 6395, 6547, 6700, 6856, 7014, 7174, 7335, 7500,
    7666, 7834, 8004, 8177, 8352, 8528, 8708, 8889, 9072, 9258, 9445, 9635, 9828, 10022, 10219, 10417,
    10619, 10822, 11028, 11235, 11446, 11658, 11873, 12090, 12309, 12530, 12754, 12980, 13209, 13440, 13673, 13909,
    14146, 14387, 14629, 14874, 15122, 15371, 15623, 15878, 16135, 16394, 16656, 16920, 17187, 17456, 17727, 18001,
    18277, 18556, 18837, 19121, 19407, 19696, 19987, 20281, 20577, 20876, 21177, 21481, 21787, 22096, 22407, 22721,
    23038, 23357, 23678, 24002, 24329, 24658, 24990, 25325, 25662, 26001, 26344, 26688, 27036, 27386, 27739, 28094,
    28452, 28813, 29176, 29542, 29911, 30282, 30656, 31033, 31412, 31794, 32179, 32567, 32957, 33350, 33745, 34143,
    34544, 34948, 35355, 35764, 36176, 36591, 37008, 37429, 37852, 38278, 38706, 39138, 39572, 40009, 40449, 40891,
    41337, 41785, 42236, 42690, 43147, 43606, 44069, 44534, 45002, 45473, 45947, 46423, 46903, 47385, 47871, 48359,
    48850, 49344, 49841, 50341, 50844, 51349, 51858, 52369, 52884, 53401, 53921, 54445, 54971, 55500, 56032, 56567,
    57105, 57646, 58190, 58737, 59287, 59840, 60396, 60955, 61517, 62082, 62650, 63221, 63795, 64372, 64952, 65535,
};

// Weights in 1/65536 (each set sums to 65536, so white stays 255).
struct SWeights {
    uint32_t red, green, blue;
};
constexpr SWeights kRec601 = {19595, 38470, 7471};
constexpr SWeights kRec709 = {13933, 46871, 4732};

uint8_t Weighted(const SWeights& w, uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint8_t>((w.red * r + w.green * g + w.blue * b + 32768) >> 16);
}

// Light y of 0 to 65535 as a level of 255: (y x 255 + 32767) / 65535, which is (y + 128) / 257,
// which is ((y + 128) x 65281) >> 24 for every such y (checked once for all of them by the
// tests of the linear rule): a multiply that vector units have.
inline uint8_t LightLevel(uint32_t y) { return static_cast<uint8_t>(((y + 128) * 65281u) >> 24); }

uint32_t Luminance(uint32_t r, uint32_t g, uint32_t b) {
    return (kRec709.red * kLinear[r] + kRec709.green * kLinear[g] + kRec709.blue * kLinear[b] + 32768) >> 16;
}

uint8_t LinearGray(uint32_t r, uint32_t g, uint32_t b) { return LightLevel(Luminance(r, g, b)); }

// Light y of 0 to 65535 as the sRGB value whose light is nearest (the lower of two as near).
uint8_t CodedLight(uint32_t y) {
    uint32_t lo = 0, hi = 255;  // kLinear[lo] <= y < kLinear[hi], or y at an end
    if (y >= kLinear[255]) return 255;
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        (kLinear[mid] <= y ? lo : hi) = mid;
    }
    return static_cast<uint8_t>(y - kLinear[lo] <= kLinear[hi] - y ? lo : hi);
}

// CodedLight of every light, made once: a load in place of a search per pixel.
const uint8_t* CodedLights() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(65536);
        for (uint32_t y = 0; y < 65536; ++y) t[y] = CodedLight(y);
        return t;
    }();
    return table.data();
}

uint8_t LinearCodedGray(uint32_t r, uint32_t g, uint32_t b) { return CodedLights()[Luminance(r, g, b)]; }

// Each channel's weighted light, 256 entries, so that a pixel's light is three loads and a sum.
struct SWeightedLight {
    uint32_t red[256], green[256], blue[256];
    constexpr SWeightedLight() : red(), green(), blue() {
        for (uint32_t v = 0; v < 256; ++v) {
            red[v] = kRec709.red * kLinear[v];
            green[v] = kRec709.green * kLinear[v];
            blue[v] = kRec709.blue * kLinear[v];
        }
    }
};
constexpr SWeightedLight kWeightedLight;

// first, second and third are the tables of the pixel's bytes in their order.
TBD_VECTOR_CLONES void LinearGrayRow(const uint8_t* __restrict px, uint8_t* __restrict gray, size_t n,
                                     const uint32_t* __restrict first, const uint32_t* __restrict second,
                                     const uint32_t* __restrict third) {
    for (size_t i = 0; i < n; ++i)
        gray[i] = LightLevel((first[px[3 * i]] + second[px[3 * i + 1]] + third[px[3 * i + 2]] + 32768) >> 16);
}

// sum / 3 for sums up to 765 is (sum * 21846) >> 16: a 16-bit multiply-high, in a loop of
// fixed-width arithmetic that compilers turn into vector code.
TBD_VECTOR_CLONES void MeanGray(const uint8_t* __restrict px, uint8_t* __restrict gray, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint16_t sum = static_cast<uint16_t>(px[3 * i] + px[3 * i + 1] + px[3 * i + 2]);
        gray[i] = static_cast<uint8_t>((uint32_t{sum} * 21846u) >> 16);
    }
}

// first, second and third are the weights of the pixel's bytes in their order.
TBD_VECTOR_CLONES void WeightedGray(const uint8_t* __restrict px, uint8_t* __restrict gray, size_t n, uint32_t first,
                                    uint32_t second, uint32_t third) {
    for (size_t i = 0; i < n; ++i)
        gray[i] = static_cast<uint8_t>((first * px[3 * i] + second * px[3 * i + 1] + third * px[3 * i + 2] + 32768) >> 16);
}

}  // namespace

uint8_t GrayOfColour(EGrayRule rule, uint8_t red, uint8_t green, uint8_t blue) {
    switch (rule) {
        case EGrayRule::Mean: return static_cast<uint8_t>((red + green + blue) / 3);
        case EGrayRule::Rec601: return Weighted(kRec601, red, green, blue);
        case EGrayRule::Rec709: return Weighted(kRec709, red, green, blue);
        case EGrayRule::Linear: return LinearGray(red, green, blue);
        case EGrayRule::LinearCoded: return LinearCodedGray(red, green, blue);
    }
    return 0;
}

void GrayFromColour(EGrayRule rule, EChannelOrder order, const uint8_t* pixels, uint8_t* gray, size_t n) {
    const bool bgr = order == EChannelOrder::Bgr;
    switch (rule) {
        case EGrayRule::Mean: MeanGray(pixels, gray, n); return;
        case EGrayRule::Rec601:
        case EGrayRule::Rec709: {
            const SWeights& w = rule == EGrayRule::Rec601 ? kRec601 : kRec709;
            if (bgr) {
                WeightedGray(pixels, gray, n, w.blue, w.green, w.red);
            } else {
                WeightedGray(pixels, gray, n, w.red, w.green, w.blue);
            }
            return;
        }
        case EGrayRule::Linear: {
            const SWeightedLight& w = kWeightedLight;
            if (bgr) {
                LinearGrayRow(pixels, gray, n, w.blue, w.green, w.red);
            } else {
                LinearGrayRow(pixels, gray, n, w.red, w.green, w.blue);
            }
            return;
        }
        case EGrayRule::LinearCoded: {
            const uint8_t* coded = CodedLights();
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* p = pixels + 3 * i;
                gray[i] = coded[bgr ? Luminance(p[2], p[1], p[0]) : Luminance(p[0], p[1], p[2])];
            }
            return;
        }
    }
}

void GrayLevelTable(EGrayRule rule, uint8_t table[256]) {
    for (uint32_t v = 0; v < 256; ++v)
        table[v] = rule == EGrayRule::Linear ? static_cast<uint8_t>((kLinear[v] * 255u + 32767) / 65535) : static_cast<uint8_t>(v);
}

uint16_t LightOfGray(uint8_t gray) { return kLinear[gray]; }

void MapThroughTable(const uint8_t table[256], const uint8_t* in, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = table[in[i]];
}

}  // namespace tbd
