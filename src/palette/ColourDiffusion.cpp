#include "ColourDiffusion.h"

#include <cstring>
#include <new>

#include "GrayLevels.h"

namespace tbd {

CStatus CColourDiffusion::Start(const SColourDiffusion& how, size_t width) {
    if (how.matrix == nullptr || how.palette == nullptr || how.matrix->divisor == 0 || how.matrix->divisor > 256 ||
        how.matrix->tapCount > 12 || how.strength > kFullStrength)
        return CStatus::Fail(EStatus::Internal, "an unusable colour diffusion setup");
    m_how = how;
    CStatus st = m_matcher.Start(how.palette->measured, how.palette->count, how.space);
    if (!st.ok()) return st;
    const uint16_t* linear = Linear16OfSrgb();
    for (uint32_t k = 0; k < how.palette->count; ++k) {
        const SRgb c = how.palette->measured[k];
        m_measured[k][0] = linear[c.r];
        m_measured[k][1] = linear[c.g];
        m_measured[k][2] = linear[c.b];
    }
    m_reach = m_depth = 0;
    for (uint32_t t = 0; t < how.matrix->tapCount; ++t) {
        const SDiffusionTap& tap = how.matrix->taps[t];
        const uint32_t d = static_cast<uint32_t>(tap.dx < 0 ? -tap.dx : tap.dx);
        if (d > m_reach) m_reach = d;
        if (tap.dy > m_depth) m_depth = tap.dy;
    }
    // floor((E + divisor / 2) / divisor) as a multiply and a shift: E is moved up by 65536
    // divisors to be positive (|E| <= 65535 divisors), and for numerators below 2^40 /
    // divisor the rounded-up reciprocal in 2^-40 gives the exact quotient.
    const uint32_t d = how.matrix->divisor;
    m_bias = int64_t{65536} * d + d / 2;
    m_reciprocal = ((uint64_t{1} << 40) + d - 1) / d;
    m_width = width;
    m_row = 0;
    m_ring = m_depth + 1;
    m_stride = (width + 2 * m_reach) * 3;
    st = AllocateBuffer(uint64_t{m_ring} * m_stride, sizeof(int32_t), m_errors);
    if (!st.ok()) return st;
    std::memset(m_errors.get(), 0, m_ring * m_stride * sizeof(int32_t));
    return CStatus::Success();
}

int32_t* CColourDiffusion::ErrorRow(size_t y) const {
    return BufferAs<int32_t>(m_errors) + (y % m_ring) * m_stride + 3 * m_reach;
}

void CColourDiffusion::RunRow(const uint8_t* pixels, uint8_t* indices) {
    const SDiffusionMatrix& m = *m_how.matrix;
    const size_t y = m_row, w = m_width;
    const bool backwards = m_how.serpentine && y % 2 == 1;
    // The row below the deepest tap is this row's ring slot for the row to come.
    if (m_depth > 0) std::memset(ErrorRow(y + m_depth) - 3 * m_reach, 0, m_stride * sizeof(int32_t));
    int32_t* const here = ErrorRow(y);
    int32_t* tapAt[12];
    int32_t weight[12];
    const uint32_t taps = m.tapCount;
    for (uint32_t t = 0; t < taps; ++t) {
        const int dx = backwards ? -m.taps[t].dx : m.taps[t].dx;
        tapAt[t] = ErrorRow(y + m.taps[t].dy) + 3 * dx;
        weight[t] = m.taps[t].weight;
    }
    const uint16_t* linear = Linear16OfSrgb();
    const uint8_t* srgb = SrgbOfLinear16();
    const size_t first = m_how.order == EChannelOrder::Rgb ? 0 : 2, third = 2 - first;
    const bool full = m_how.strength == kFullStrength;
    const int64_t strength = m_how.strength;
    for (size_t i = 0; i < w; ++i) {
        const size_t x = backwards ? w - 1 - i : i;
        const uint8_t* p = pixels + 3 * x;
        int32_t* e = here + 3 * x;
        int32_t v[3];
        const uint8_t in[3] = {p[first], p[1], p[third]};
        for (int c = 0; c < 3; ++c) {
            const uint64_t n = static_cast<uint64_t>(e[c] + m_bias);
            int32_t value = linear[in[c]] + static_cast<int32_t>((n * m_reciprocal) >> 40) - 65536;
            v[c] = value < 0 ? 0 : (value > 65535 ? 65535 : value);
        }
        const uint8_t k = m_matcher.Nearest(srgb[v[0]], srgb[v[1]], srgb[v[2]]);
        indices[x] = k;
        int32_t err[3];
        for (int c = 0; c < 3; ++c) {
            err[c] = v[c] - m_measured[k][c];
            if (!full) err[c] = static_cast<int32_t>((err[c] * strength + 32768) >> 16);
        }
        for (uint32_t t = 0; t < taps; ++t) {
            int32_t* cell = tapAt[t] + 3 * x;
            for (int c = 0; c < 3; ++c) cell[c] += err[c] * weight[t];
        }
    }
    ++m_row;
}

CStatus CColourDiffusion::Run(const uint8_t* pixels, uint8_t* indices, size_t rows) {
    try {
        for (size_t y = 0; y < rows; ++y) RunRow(pixels + y * 3 * m_width, indices + y * m_width);
    } catch (const std::bad_alloc&) {
        return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the colour search");
    }
    return CStatus::Success();
}

}  // namespace tbd
