#include "VariableCoefficients.h"

#include <cstddef>

namespace tbd {
namespace {

struct STriple {
    uint32_t right, downBehind, down;
};

// Ostromoukhov's table: the three weights for tones 0 to 127, each row in its own units.
constexpr STriple kOstromoukhov[128] = {
    {13, 0, 5}, {13, 0, 5}, {21, 0, 10}, {7, 0, 4}, {8, 0, 5}, {47, 3, 28}, {23, 3, 13}, {15, 3, 8},
    {22, 6, 11}, {43, 15, 20}, {7, 3, 3}, {501, 224, 211}, {249, 116, 103}, {165, 80, 67}, {123, 62, 49},
    {489, 256, 191}, {81, 44, 31}, {483, 272, 181}, {60, 35, 22}, {53, 32, 19}, {237, 148, 83}, {471, 304, 161},
    {3, 2, 1}, {481, 314, 185}, {354, 226, 155}, {1389, 866, 685}, {227, 138, 125}, {267, 158, 163},
    {327, 188, 220}, {61, 34, 45}, {627, 338, 505}, {1227, 638, 1075}, {20, 10, 19}, {1937, 1000, 1767},
    {977, 520, 855}, {657, 360, 551}, {71, 40, 57}, {2005, 1160, 1539}, {337, 200, 247}, {2039, 1240, 1425},
    {257, 160, 171}, {691, 440, 437}, {1045, 680, 627}, {301, 200, 171}, {177, 120, 95}, {2141, 1480, 1083},
    {1079, 760, 513}, {725, 520, 323}, {137, 100, 57}, {2209, 1640, 855}, {53, 40, 19}, {2243, 1720, 741},
    {565, 440, 171}, {759, 600, 209}, {1147, 920, 285}, {2311, 1880, 513}, {97, 80, 19}, {335, 280, 57},
    {1181, 1000, 171}, {793, 680, 95}, {599, 520, 57}, {2413, 2120, 171}, {405, 360, 19}, {2447, 2200, 57},
    {11, 10, 0}, {158, 151, 3}, {178, 179, 7}, {1030, 1091, 63}, {248, 277, 21}, {318, 375, 35}, {458, 571, 63},
    {878, 1159, 147}, {5, 7, 1}, {172, 181, 37}, {97, 76, 22}, {72, 41, 17}, {119, 47, 29}, {4, 1, 1},
    {4, 1, 1}, {4, 1, 1}, {4, 1, 1}, {4, 1, 1}, {4, 1, 1}, {4, 1, 1}, {4, 1, 1}, {4, 1, 1},
    {65, 18, 17}, {95, 29, 26}, {185, 62, 53}, {30, 11, 9}, {35, 14, 11}, {85, 37, 28}, {55, 26, 19},
    {80, 41, 29}, {155, 86, 59}, {5, 3, 2}, {5, 3, 2}, {5, 3, 2}, {5, 3, 2}, {5, 3, 2}, {5, 3, 2},
    {5, 3, 2}, {5, 3, 2}, {5, 3, 2}, {5, 3, 2}, {5, 3, 2}, {5, 3, 2}, {5, 3, 2}, {305, 176, 119},
    {155, 86, 59}, {105, 56, 39}, {80, 41, 29}, {65, 32, 23}, {55, 26, 19}, {335, 152, 113}, {85, 37, 28},
    {115, 48, 37}, {35, 14, 11}, {355, 136, 109}, {30, 11, 9}, {365, 128, 107}, {185, 62, 53}, {25, 8, 7},
    {95, 29, 26}, {385, 112, 103}, {65, 18, 17}, {395, 104, 101}, {4, 1, 1},
};

// Zhou and Fang's key tones: the weights there (each row in its own units), and the
// modulation strength in percent; tones between two keys take the straight line between them.
struct SWeightKey {
    uint32_t tone;
    STriple weights;
};
constexpr SWeightKey kZhouFangWeights[] = {
    {0, {13, 0, 5}},
    {1, {1300249, 0, 499250}},
    {2, {214114, 287, 99357}},
    {3, {351854, 0, 199965}},
    {4, {801100, 0, 490999}},
    {10, {704075, 297466, 303694}},
    {22, {46613, 31917, 21469}},
    {32, {47482, 30617, 21900}},
    {40, {45959, 24089, 29950}},
    {44, {43024, 42131, 14826}},
    {64, {36411, 43219, 20369}},
    {72, {38477, 53843, 7678}},
    {77, {40503, 51547, 7948}},
    {85, {35865, 34108, 30026}},
    {95, {34117, 36899, 28983}},
    {102, {35132, 36059, 28807}},
    {107, {16477, 18810, 14712}},
    {112, {33360, 37954, 28685}},
    {127, {35269, 36066, 28664}},
};
struct SModulationKey {
    uint32_t tone, percent;
};
constexpr SModulationKey kZhouFangModulation[] = {{0, 0},     {44, 34},   {64, 50},   {80, 100},  {85, 100},
                                                  {95, 17},   {102, 50},  {107, 70},  {112, 79},  {127, 100}};

struct SShares {
    double right, downBehind;
};

constexpr SShares Shares(const STriple& t) {
    const double sum = static_cast<double>(t.right + t.downBehind + t.down);
    return {t.right / sum, t.downBehind / sum};
}

// The shares in 1/kVariableDivisor, rounded, the rest going down.
constexpr SVariableWeights Rounded(SShares s) {
    uint32_t r = static_cast<uint32_t>(s.right * kVariableDivisor + 0.5);
    uint32_t b = static_cast<uint32_t>(s.downBehind * kVariableDivisor + 0.5);
    r = r > kVariableDivisor ? kVariableDivisor : r;
    b = b > kVariableDivisor - r ? kVariableDivisor - r : b;
    return {static_cast<uint16_t>(r), static_cast<uint16_t>(b), static_cast<uint16_t>(kVariableDivisor - r - b)};
}

// The straight line through keys (tones rising from 0 to 127) at tone t.
template <class Key, size_t N, class Value>
constexpr double Between(uint32_t t, const Key (&keys)[N], Value value) {
    for (size_t i = 1; i < N; ++i)
        if (keys[i].tone >= t) {
            const Key &a = keys[i - 1], &b = keys[i];
            const double f = static_cast<double>(t - a.tone) / (b.tone - a.tone);
            return value(a) + f * (value(b) - value(a));
        }
    return value(keys[N - 1]);
}

constexpr SVariableDiffusion MakeOstromoukhov() {
    SVariableDiffusion d{};
    for (uint32_t t = 0; t < 128; ++t) d.weights[t] = Rounded(Shares(kOstromoukhov[t]));
    return d;
}

constexpr SVariableDiffusion MakeZhouFang() {
    SVariableDiffusion d{};
    for (uint32_t t = 0; t < 128; ++t) {
        const SShares s{Between(t, kZhouFangWeights, [](const SWeightKey& k) { return Shares(k.weights).right; }),
                        Between(t, kZhouFangWeights, [](const SWeightKey& k) { return Shares(k.weights).downBehind; })};
        d.weights[t] = Rounded(s);
        const double percent =
            Between(t, kZhouFangModulation, [](const SModulationKey& k) { return static_cast<double>(k.percent); });
        d.modulation[t] = static_cast<uint8_t>(percent + 0.5);
    }
    return d;
}

}  // namespace

// Built while compiling: the method table holds them before any code runs.
constexpr SVariableDiffusion kOstromoukhovDiffusion = MakeOstromoukhov();
constexpr SVariableDiffusion kZhouFangDiffusion = MakeZhouFang();

}  // namespace tbd
