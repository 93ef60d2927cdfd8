#include "ColourMatcher.h"

#include <cmath>
#include <new>

namespace tbd {
namespace {

// The bounds are worked out in floating point on points that were rounded to whole steps, so
// they keep some room (far more than either rounding moves a distance).
constexpr double kSlack = 1e-6;

// The corners of where the colours lo..hi may lie in the space, and the box around them. In
// sRGB and linear light that is the box itself; in Oklab the cone responses grow with each
// channel and so do their cube roots, so the colours lie in the box of cube roots between
// those of lo and hi, and their Lab in that box's image, whose corners are the images of its
// corners.
void Corners(EMatchSpace space, const uint8_t lo[3], const uint8_t hi[3], SSpacePoint corners[8], SSpacePoint& least,
             SSpacePoint& most) {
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
            const double* linear = LinearOfSrgb();
            for (int i = 0; i < 3; ++i) {
                low[i] = linear[lo[i]];
                high[i] = linear[hi[i]];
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

double SquaredDistance(const SSpacePoint& p, const SSpacePoint& q) {
    const double d0 = p.c[0] - q.c[0], d1 = p.c[1] - q.c[1], d2 = p.c[2] - q.c[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

bool SamePoint(const SMatchPoint& p, const SMatchPoint& q) { return p.c[0] == q.c[0] && p.c[1] == q.c[1] && p.c[2] == q.c[2]; }

double SquaredDistanceToBox(const SSpacePoint& p, const SSpacePoint& least, const SSpacePoint& most) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const double d = p.c[i] < least.c[i] ? least.c[i] - p.c[i] : (p.c[i] > most.c[i] ? p.c[i] - most.c[i] : 0.0);
        sum += d * d;
    }
    return sum;
}

}  // namespace

CStatus CColourMatcher::Start(const SColour* colours, uint32_t count, EMatchSpace space) {
    if (count == 0 || count > 256) return CStatus::Fail(EStatus::Internal, "a palette of 1 to 256 colours is needed");
    m_space = space;
    m_count = count;
    m_unknownAnswer = count < 256 ? 255 : 256;
    const double scale = static_cast<double>(MatchScale(space));
    for (uint32_t i = 0; i < count; ++i) {
        m_points[i] = MatchPointOf(space, colours[i].r, colours[i].g, colours[i].b);
        for (int c = 0; c < 3; ++c) m_bounds[i].c[c] = static_cast<double>(m_points[i].c[c]) / scale;
    }
    // The answers' room is taken whole but only touched block by block, so that the blocks
    // never move under a lookup.
    m_fine.reset(new (std::nothrow) std::atomic<uint16_t>[size_t{1} << 18]);
    m_answers.reset(new (std::nothrow) std::atomic<uint8_t>[size_t{kMaxBlocks} * 64]);
    m_blockColours.reset(new (std::nothrow) SBlockColours[kMaxBlocks - kOwnBlocks]);
    m_middle.reset(new (std::nothrow) std::atomic<uint16_t>[32768]);
    m_coarse.reset(new (std::nothrow) std::atomic<const uint8_t*>[4096]);
    if (!m_fine || !m_answers || !m_blockColours || !m_middle || !m_coarse)
        return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the colour search");
    for (size_t i = 0; i < (size_t{1} << 18); ++i) m_fine[i].store(kUnknownBlock, std::memory_order_relaxed);
    for (uint32_t i = 0; i < 64; ++i) m_answers[i].store(static_cast<uint8_t>(m_unknownAnswer), std::memory_order_relaxed);
    for (uint32_t k = 0; k < 256; ++k)
        for (uint32_t i = 0; i < 64; ++i) m_answers[(k + 1) * 64 + i].store(static_cast<uint8_t>(k), std::memory_order_relaxed);
    for (size_t i = 0; i < 32768; ++i) m_middle[i].store(kMiddleUnknown, std::memory_order_relaxed);
    for (size_t i = 0; i < 4096; ++i) m_coarse[i].store(nullptr, std::memory_order_relaxed);
    m_blocks = kOwnBlocks;
    m_coarseLists.clear();
    return CStatus::Success();
}

uint8_t CColourMatcher::Nearest(uint8_t r, uint8_t g, uint8_t b, const uint8_t* from, size_t n) const {
    const SMatchPoint p = MatchPointOf(m_space, r, g, b);
    uint8_t best = from[0];
    int64_t least = SquaredDistance(p, m_points[best]);
    for (size_t k = 1; k < n; ++k) {
        const int64_t d = SquaredDistance(p, m_points[from[k]]);
        if (d < least) {
            least = d;
            best = from[k];
        }
    }
    return best;
}

size_t CColourMatcher::Keep(const uint8_t lo[3], const uint8_t hi[3], const uint8_t* from, size_t n, uint8_t* kept) const {
    SSpacePoint corners[8], least, most;
    Corners(m_space, lo, hi, corners, least, most);
    // Some colour lies within `bound` of every point of the box, so a colour farther than that
    // from all of it is never the nearest there.
    double bound = HUGE_VAL;
    for (size_t i = 0; i < n; ++i) {
        double farthest = 0;
        for (const SSpacePoint& c : corners) {
            const double d = SquaredDistance(m_bounds[from[i]], c);
            if (d > farthest) farthest = d;
        }
        if (farthest < bound) bound = farthest;
    }
    uint8_t near[256];
    size_t m = 0;
    for (size_t i = 0; i < n; ++i)
        if (SquaredDistanceToBox(m_bounds[from[i]], least, most) <= bound + kSlack) near[m++] = from[i];
    // Then a colour is dropped where another is nearer all over the box: d(x, a)^2 - d(x, c)^2
    // = 2 x.(c - a) + |a|^2 - |c|^2 is linear in x, so it is below zero on the hull of the
    // corners when it is at every corner. Being nearer all over is an order, so what is left
    // holds every colour that is nearest somewhere in the box. A colour at the very point of
    // an earlier one (a palette's duplicates) is never the answer, the lowest index winning
    // ties: it goes at once, so that duplicates cost nothing however many there are.
    size_t count = 0;
    for (size_t i = 0; i < m; ++i) {
        const SSpacePoint& c = m_bounds[near[i]];
        bool dominated = false;
        for (size_t j = 0; j < m && !dominated; ++j) {
            if (j == i) continue;
            if (near[j] < near[i] && SamePoint(m_points[near[j]], m_points[near[i]])) {
                dominated = true;
                break;
            }
            const SSpacePoint& a = m_bounds[near[j]];
            const double constant = (a.c[0] * a.c[0] + a.c[1] * a.c[1] + a.c[2] * a.c[2]) -
                                    (c.c[0] * c.c[0] + c.c[1] * c.c[1] + c.c[2] * c.c[2]);
            dominated = true;
            for (const SSpacePoint& x : corners) {
                const double f = 2 * (x.c[0] * (c.c[0] - a.c[0]) + x.c[1] * (c.c[1] - a.c[1]) + x.c[2] * (c.c[2] - a.c[2])) + constant;
                if (f >= -kSlack) {
                    dominated = false;
                    break;
                }
            }
        }
        if (!dominated) kept[count++] = near[i];
    }
    return count;
}

const uint8_t* CColourMatcher::CoarseColours(uint8_t r, uint8_t g, uint8_t b) {
    std::atomic<const uint8_t*>& slot = m_coarse[CoarseCell(r, g, b)];
    const uint8_t* list = slot.load(std::memory_order_acquire);
    if (list != nullptr) return list;
    uint8_t all[256], kept[256];
    for (uint32_t i = 0; i < m_count; ++i) all[i] = static_cast<uint8_t>(i);
    const uint8_t lo[3] = {static_cast<uint8_t>(r & 0xF0), static_cast<uint8_t>(g & 0xF0), static_cast<uint8_t>(b & 0xF0)};
    const uint8_t hi[3] = {static_cast<uint8_t>(lo[0] | 15), static_cast<uint8_t>(lo[1] | 15), static_cast<uint8_t>(lo[2] | 15)};
    const size_t n = Keep(lo, hi, all, m_count, kept);
    std::lock_guard<std::mutex> hold(m_lock);
    list = slot.load(std::memory_order_acquire);
    if (list != nullptr) return list;  // another thread got there first, with the same answer
    std::unique_ptr<uint8_t[]> made(new uint8_t[n + 1]);
    made[0] = static_cast<uint8_t>(n - 1);  // n is 1 to 256
    for (size_t i = 0; i < n; ++i) made[i + 1] = kept[i];
    m_coarseLists.push_back(std::move(made));
    list = m_coarseLists.back().get();
    slot.store(list, std::memory_order_release);
    return list;
}

uint8_t CColourMatcher::Resolve(uint8_t r, uint8_t g, uint8_t b) {
    std::atomic<uint16_t>& fine = m_fine[FineCell(r, g, b)];
    uint32_t block = fine.load(std::memory_order_acquire);
    const uint8_t* coarse = nullptr;
    if (block == kUnknownBlock) {
        coarse = CoarseColours(r, g, b);
        const size_t n = size_t{coarse[0]} + 1;
        std::atomic<uint16_t>& middle = m_middle[MiddleCell(r, g, b)];
        uint16_t one = middle.load(std::memory_order_relaxed);
        if (one == kMiddleUnknown) {
            uint8_t kept[256];
            const uint8_t lo[3] = {static_cast<uint8_t>(r & 0xF8), static_cast<uint8_t>(g & 0xF8), static_cast<uint8_t>(b & 0xF8)};
            const uint8_t hi[3] = {static_cast<uint8_t>(lo[0] | 7), static_cast<uint8_t>(lo[1] | 7), static_cast<uint8_t>(lo[2] | 7)};
            const size_t m = n == 1 ? 1 : Keep(lo, hi, coarse + 1, n, kept);
            one = n == 1 ? coarse[1] : (m == 1 ? kept[0] : kMiddleMixed);
            middle.store(one, std::memory_order_relaxed);
        }
        if (one != kMiddleMixed) {
            fine.store(static_cast<uint16_t>(one + 1), std::memory_order_release);
            return static_cast<uint8_t>(one);
        }
        uint8_t kept[256];
        const uint8_t lo[3] = {static_cast<uint8_t>(r & 0xFC), static_cast<uint8_t>(g & 0xFC), static_cast<uint8_t>(b & 0xFC)};
        const uint8_t hi[3] = {static_cast<uint8_t>(lo[0] | 3), static_cast<uint8_t>(lo[1] | 3), static_cast<uint8_t>(lo[2] | 3)};
        const size_t m = Keep(lo, hi, coarse + 1, n, kept);
        if (m == 1) {
            fine.store(static_cast<uint16_t>(kept[0] + 1), std::memory_order_release);
            return kept[0];
        }
        std::lock_guard<std::mutex> hold(m_lock);
        block = fine.load(std::memory_order_acquire);
        if (block == kUnknownBlock) {
            if (m_blocks == kMaxBlocks) return Nearest(r, g, b, kept, m);  // no room: found every time
            block = m_blocks++;
            SBlockColours& own = m_blockColours[block - kOwnBlocks];
            own.count = static_cast<uint8_t>(m <= sizeof own.colours ? m : 0);
            for (size_t i = 0; i < m && i < sizeof own.colours; ++i) own.colours[i] = kept[i];
            std::atomic<uint8_t>* answers = &m_answers[size_t{block} * 64];
            for (uint32_t i = 0; i < 64; ++i) {
                // 256 colours: no answer can mean "not found yet", so all are found now
                const uint8_t a = m_unknownAnswer > 255
                                      ? Nearest(static_cast<uint8_t>(lo[0] + (i >> 4)), static_cast<uint8_t>(lo[1] + (i >> 2 & 3)),
                                                static_cast<uint8_t>(lo[2] + (i & 3)), kept, m)
                                      : static_cast<uint8_t>(m_unknownAnswer);
                answers[i].store(a, std::memory_order_relaxed);
            }
            fine.store(static_cast<uint16_t>(block), std::memory_order_release);
        }
    }
    // Another thread may have worked the cell out since this one looked.
    if (block < kOwnBlocks) return static_cast<uint8_t>(block - 1);
    // A colour of an own block not found yet.
    const SBlockColours& own = m_blockColours[block - kOwnBlocks];
    if (own.count == 0 && coarse == nullptr) coarse = CoarseColours(r, g, b);
    const uint8_t answer = own.count != 0 ? Nearest(r, g, b, own.colours, own.count) : Nearest(r, g, b, coarse + 1, size_t{coarse[0]} + 1);
    m_answers[size_t{block} * 64 + InFine(r, g, b)].store(answer, std::memory_order_relaxed);
    return answer;
}

}  // namespace tbd
