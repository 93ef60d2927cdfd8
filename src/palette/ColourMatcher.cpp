#include "ColourMatcher.h"

#include <cmath>
#include <cstring>

namespace tbd {
namespace {

// Distances are compared after rounding, so the bounds keep a little room.
constexpr double kSlack = 1e-9;

// The corners of where the colours lo..hi may lie in the space, and the box around them. In
// sRGB and linear light that is the box itself; in Oklab the cone responses grow with each
// channel and so do their cube roots, so the colours lie in the box of cube roots between
// those of lo and hi, and their Lab in that box's image, whose corners are the images of its
// corners.
void Corners(EMatchSpace space, const uint8_t lo[3], const uint8_t hi[3], SMatchPoint corners[8], SMatchPoint& least,
             SMatchPoint& most) {
    double low[3], high[3];
    bool oklab = false;
    switch (space) {
        case EMatchSpace::Srgb:
            for (int i = 0; i < 3; ++i) {
                low[i] = lo[i] / 255.0;
                high[i] = hi[i] / 255.0;
            }
            break;
        case EMatchSpace::Linear:
        case EMatchSpace::Oklab: {
            for (int i = 0; i < 3; ++i) {
                low[i] = MatchPointOf(EMatchSpace::Linear, lo[i], lo[i], lo[i]).c[0];
                high[i] = MatchPointOf(EMatchSpace::Linear, hi[i], hi[i], hi[i]).c[0];
            }
            if (space == EMatchSpace::Oklab) {
                double lmsLow[3], lmsHigh[3];
                LmsOfLinear(low, lmsLow);
                LmsOfLinear(high, lmsHigh);
                for (int i = 0; i < 3; ++i) {
                    low[i] = std::cbrt(lmsLow[i]);
                    high[i] = std::cbrt(lmsHigh[i]);
                }
                oklab = true;
            }
            break;
        }
    }
    for (int k = 0; k < 8; ++k) {
        const double corner[3] = {(k & 4) ? high[0] : low[0], (k & 2) ? high[1] : low[1], (k & 1) ? high[2] : low[2]};
        if (oklab) {
            LabOfRootLms(corner, corners[k].c);
        } else {
            for (int i = 0; i < 3; ++i) corners[k].c[i] = corner[i];
        }
    }
    least = most = corners[0];
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 3; ++i) {
            if (corners[k].c[i] < least.c[i]) least.c[i] = corners[k].c[i];
            if (corners[k].c[i] > most.c[i]) most.c[i] = corners[k].c[i];
        }
}

double SquaredDistanceToBox(const SMatchPoint& p, const SMatchPoint& least, const SMatchPoint& most) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const double d = p.c[i] < least.c[i] ? least.c[i] - p.c[i] : (p.c[i] > most.c[i] ? p.c[i] - most.c[i] : 0.0);
        sum += d * d;
    }
    return sum;
}

}  // namespace

CStatus CColourMatcher::Start(const SRgb* colours, uint32_t count, EMatchSpace space) {
    if (count == 0 || count > 256) return CStatus::Fail(EStatus::Internal, "a palette of 1 to 256 colours is needed");
    m_space = space;
    m_count = count;
    for (uint32_t i = 0; i < count; ++i) m_points[i] = MatchPointOf(space, colours[i].r, colours[i].g, colours[i].b);
    CStatus st = AllocateBuffer(uint64_t{1} << 18, sizeof(uint32_t), m_fine);
    if (!st.ok()) return st;
    std::memset(m_fine.get(), 0xFF, (size_t{1} << 18) * sizeof(uint32_t));
    try {
        m_answers.clear();
        m_candidates.clear();
        m_coarseFirst.assign(4096, 0);
        m_coarseCount.assign(4096, 0);
        m_scratch.reserve(256);
    } catch (const std::bad_alloc&) {
        return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the colour search");
    }
    return CStatus::Success();
}

void CColourMatcher::Keep(const uint8_t lo[3], const uint8_t hi[3], const uint8_t* from, size_t n,
                          std::vector<uint8_t>& kept) const {
    SMatchPoint corners[8], least, most;
    Corners(m_space, lo, hi, corners, least, most);
    // Some colour lies within `bound` of every point of the box, so a colour farther than that
    // from all of it is never the nearest there.
    double bound = HUGE_VAL;
    for (size_t i = 0; i < n; ++i) {
        double farthest = 0;
        for (const SMatchPoint& c : corners) {
            const double d = SquaredDistance(m_points[from[i]], c);
            if (d > farthest) farthest = d;
        }
        if (farthest < bound) bound = farthest;
    }
    kept.clear();
    for (size_t i = 0; i < n; ++i)
        if (SquaredDistanceToBox(m_points[from[i]], least, most) <= bound + kSlack) kept.push_back(from[i]);
}

uint8_t CColourMatcher::Resolve(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t coarse = uint32_t{r} >> 4 << 8 | uint32_t{g} >> 4 << 4 | uint32_t{b} >> 4;
    if (m_coarseCount[coarse] == 0) {
        uint8_t all[256];
        for (uint32_t i = 0; i < m_count; ++i) all[i] = static_cast<uint8_t>(i);
        const uint8_t lo[3] = {static_cast<uint8_t>(r & 0xF0), static_cast<uint8_t>(g & 0xF0), static_cast<uint8_t>(b & 0xF0)};
        const uint8_t hi[3] = {static_cast<uint8_t>(lo[0] + 15), static_cast<uint8_t>(lo[1] + 15), static_cast<uint8_t>(lo[2] + 15)};
        Keep(lo, hi, all, m_count, m_scratch);
        m_candidates.insert(m_candidates.end(), m_scratch.begin(), m_scratch.end());
        m_coarseFirst[coarse] = static_cast<uint32_t>(m_candidates.size() - m_scratch.size());
        m_coarseCount[coarse] = static_cast<uint16_t>(m_scratch.size());
    }
    const uint8_t* from = m_candidates.data() + m_coarseFirst[coarse];
    const size_t n = m_coarseCount[coarse];
    const uint8_t lo[3] = {static_cast<uint8_t>(r & 0xFC), static_cast<uint8_t>(g & 0xFC), static_cast<uint8_t>(b & 0xFC)};
    uint32_t entry;
    if (n == 1) {
        entry = from[0];
    } else {
        const uint8_t hi[3] = {static_cast<uint8_t>(lo[0] + 3), static_cast<uint8_t>(lo[1] + 3), static_cast<uint8_t>(lo[2] + 3)};
        std::vector<uint8_t> kept;
        Keep(lo, hi, from, n, kept);
        if (kept.size() == 1) {
            entry = kept[0];
        } else {
            const size_t block = m_answers.size() / 64;
            m_answers.resize(m_answers.size() + 64);
            uint8_t* answers = m_answers.data() + block * 64;
            for (uint32_t i = 0; i < 64; ++i) {
                const SMatchPoint p = MatchPointOf(m_space, static_cast<uint8_t>(lo[0] + (i >> 4)),
                                                   static_cast<uint8_t>(lo[1] + (i >> 2 & 3)), static_cast<uint8_t>(lo[2] + (i & 3)));
                uint8_t best = kept[0];
                double least = SquaredDistance(p, m_points[best]);
                for (size_t k = 1; k < kept.size(); ++k) {
                    const double d = SquaredDistance(p, m_points[kept[k]]);
                    if (d < least) {
                        least = d;
                        best = kept[k];
                    }
                }
                answers[i] = best;
            }
            entry = static_cast<uint32_t>(256 + block);
        }
    }
    Fine()[FineCell(r, g, b)] = entry;
    return Nearest(r, g, b);
}

}  // namespace tbd
