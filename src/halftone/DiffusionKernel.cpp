#include "DiffusionKernel.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Buffer.h"
#include "Cpus.h"
#include "DiffusionMatrices.h"
#include "GrayLevels.h"
#include "KeptText.h"
#include "ThresholdMaps.h"
#include "VariableCoefficients.h"
#include "Wavefront.h"

namespace tbd {
namespace {

constexpr int kMargin = 4;              // error cells kept on either side of a row, for the taps
constexpr uint32_t kMaxRowsDown = 4;    // the farthest row a tap may reach
// Pixels between progress reports of a row: each report and each look at the one above moves a
// cache line between processors, some 100 ns each; 512 took 12 % less than 256 at 8192^2 on 2
// to 5 threads (bench_dither), 1024 left the units below waiting longer to start.
constexpr size_t kPublishEvery = 512;
// Pixels a row keeps ahead of what the row below reads, so that the cache lines it is still
// writing are not the ones the other thread is fetching.
constexpr size_t kLead = 512;

constexpr uint32_t kMaxDivisor = 64;
// The strength's step in the rule: 1/1024 keeps 768 x divisor x 1024 below 2^31.
constexpr uint32_t kStrengthDen = 1024;

// A pixel's value v = gray + floor((e + D/2) / D) lies in -255..510 before it is clamped (the
// weights add up to at most the divisor, and an error is at most 255 levels); it is looked up
// as v + 256 in tables that hold the clamped value's level and error.
constexpr int32_t kIndexOffset = 256;
constexpr size_t kTableSize = 768;

// The gray folded into the rounded quotient: (gray + 256) D + D/2 + e is never negative and
// below 768 D, and its quotient by D is the table index. A power-of-two D is a shift; any
// other D (at most 64 x 1024) a multiplication by its reciprocal rounded up in 2^-42, exact for
// every numerator below 2^42 / D, which 768 D stays under.
struct SShiftIndex {
    uint32_t shift;
    size_t operator()(int32_t n) const { return static_cast<size_t>(static_cast<uint32_t>(n) >> shift); }
};
struct SReciprocalIndex {
    uint64_t reciprocal;
    size_t operator()(int32_t n) const { return static_cast<size_t>((static_cast<uint64_t>(n) * reciprocal) >> 42); }
};

// The error rows: `ring` rows of width + 2 x kMargin cells, row y at y % ring.
class CErrorRows {
public:
    CStatus Allocate(size_t width, size_t ring) {
        m_stride = width + 2 * kMargin;
        m_ring = ring;
        return AllocateBuffer(uint64_t{m_stride} * ring, sizeof(int32_t), m_cells);
    }
    int32_t* Row(size_t y) const { return BufferAs<int32_t>(m_cells) + (y % m_ring) * m_stride + kMargin; }
    void Clear(size_t y) const { std::memset(Row(y) - kMargin, 0, m_stride * sizeof(int32_t)); }

private:
    ByteBuffer m_cells;
    size_t m_stride = 0, m_ring = 1;
};


}  // namespace

namespace {

// One row: its gray levels and output, and its error cells and those of the rows below it.
struct SRow {
    size_t y;  // in the picture
    const uint8_t* gray;
    uint8_t* out;
    int32_t* cells[kMaxRowsDown + 1];  // [dy]: the error cells dy rows down
};

// The rows one thread runs in one pass: one, or two side by side (the second a few pixels
// behind the first), numbered in the picture's sequence of units for the progress reports.
struct SUnit {
    SRow rows[2];
    unsigned count;
    uint64_t index;
};

}  // namespace

struct SDiffusionState;

namespace {

using UnitLoop = void (*)(const SDiffusionState&, const SUnit&);

}  // namespace

struct SDiffusionState {
    const SDiffusionMatrix* matrix = nullptr;
    size_t width = 0, height = 0;
    size_t nextRow = 0;     // the row the next band starts at
    uint64_t nextUnit = 0;  // and its first unit
    bool serpentine = false;
    uint32_t rowsDown = 1;  // the farthest dy of a tap (at least 1)
    // How far past a chunk's end the unit above must have come before the chunk may start:
    // a cell's errors are complete once the pixels that far past it are done.
    uint32_t lag = 0;
    int32_t quotientBase = 0;  // D
    SShiftIndex shift{0};
    SReciprocalIndex reciprocal{0};
    uint8_t code[kTableSize];
    int32_t error[kTableSize];
    int32_t level[kTableSize];  // where the chosen level lies in the rows
    int64_t num = 1, den = 1;   // the strength, reduced
    bool partial = false;       // 0 < strength < 1: PartialRow
    int64_t reach = 0;          // how far past 0..255 v_full goes
    // Per gray, a mask of the error handed to it: none for pure black and white with more than
    // two levels, which then stay the end levels and hand none on (two levels keep them
    // anyway: an error handed on is below half the step).
    int32_t keep[256];
    // Threshold modulation (SDiffusionOptions::modulation): the map, and per gray its swing.
    const SThresholdMap* modulation = nullptr;
    int32_t swing[256];
    int32_t modulationCentre = 0;  // L: the modulation is about the threshold; 0: to one side
    uint32_t modulationShift = 0;  // log2 of 2L where that is a power of two, else 0
    size_t modulationMask = 0;     // the map's width less 1 where that is a power of two, else 0
    // Variable coefficients (SDiffusionOptions::variable): per gray, its three weights.
    bool variable = false;
    SVariableWeights weights[256];
    CErrorRows errors;
    UnitLoop forward = nullptr, backward = nullptr;
    unsigned unitRows = 1;   // rows a unit holds (2 where the loop runs two side by side)
    bool clearAhead = true;  // the loop adds to every cell, so a row clears the farthest row it reaches

    // The wavefront, and the band it runs.
    CWavefront wave;
    const uint8_t* bandGray = nullptr;
    uint8_t* bandOut = nullptr;
    ptrdiff_t grayStride = 0, outStride = 0;
    size_t bandFirst = 0, bandRows = 0;
    uint64_t bandUnit = 0;
    // Where given, what makes each of the band's gray rows in its out row (RunMade).
    const CFunctionRef<void(size_t, uint8_t*)>* make = nullptr;

    SRow RowAt(size_t y, const uint8_t* gray, uint8_t* out) const;
    // Makes the band of `rows` rows the next one to run, after the bands before it.
    void SetBand(const uint8_t* g, ptrdiff_t gStride, uint8_t* o, ptrdiff_t oStride, size_t rows) {
        bandGray = g;
        bandOut = o;
        grayStride = gStride;
        outStride = oStride;
        bandFirst = nextRow;
        bandRows = rows;
        bandUnit = nextUnit;
    }
    void RunUnit(uint64_t unit) const;
};

namespace {

// Waits until the unit above has finished (and its errors have reached) the pixels that this
// unit's chunk ending at `end` reads, then reports that this unit's last row has finished
// `done` pixels.
inline void Report(const SDiffusionState& s, uint64_t unit, size_t done, size_t end) {
    s.wave.Step(unit, done, end + s.lag + kLead);
}

inline void Finish(const SDiffusionState& s, uint64_t unit) { s.wave.Finish(unit); }

inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// What the threshold modulation adds to the value a level is chosen for at column x of a row
// whose map row is `mapRow` (none without a map).
inline int64_t Modulation(const SDiffusionState& s, const uint16_t* mapRow, uint8_t g, size_t x) {
    if (mapRow == nullptr) return 0;
    const size_t column = s.modulationMask != 0 ? x & s.modulationMask : x % s.modulation->width;
    const int64_t l = s.modulation->levels, r = mapRow[column];
    const int64_t n = s.swing[g] * (2 * (l - r) - 1 - s.modulationCentre);
    // 2L a power of two (the blue-noise map's 4096): a shift, which floors as the division does
    return s.modulationShift != 0 ? n >> s.modulationShift : FloorDiv(n, 2 * l);
}

// One row in its order of travel, a chunk at a time between the wavefront's reports:
// step(x, gray, m) for each pixel, m what the threshold modulation adds to its value.
template <class Step>
void WalkRow(const SDiffusionState& s, const SUnit& u, bool backwards, Step step) {
    const SRow& r = u.rows[0];
    const size_t w = s.width;
    const SThresholdMap* map = s.modulation;
    const uint16_t* mapRow = map == nullptr ? nullptr : map->values + (r.y % map->height) * map->width;
    for (size_t start = 0; start < w; start += kPublishEvery) {
        const size_t end = start + kPublishEvery < w ? start + kPublishEvery : w;
        Report(s, u.index, start, end);
        for (size_t i = start; i < end; ++i) {
            const size_t x = backwards ? w - 1 - i : i;
            const uint8_t g = r.gray[x];
            step(x, g, Modulation(s, mapRow, g, x));
        }
    }
    Finish(s, u.index);
}

// Variable coefficients: three taps, their weights by the pixel's gray. The error for the next
// pixel along the row stays in a register: the one value each pixel waits for.
template <class Pixel>
void VariableTapRow(const SDiffusionState& s, const SUnit& u, bool backwards, Pixel pixel) {
    const SRow& r = u.rows[0];
    const ptrdiff_t dir = backwards ? -1 : 1;
    const int32_t* here = r.cells[0];
    int32_t* below = r.cells[1];
    int32_t ahead = 0;
    WalkRow(s, u, backwards, [&](size_t x, uint8_t g, int64_t m) {
        int32_t e = 0;
        r.out[x] = pixel(g, (here[x] + ahead) & s.keep[g], m, e);
        const SVariableWeights& k = s.weights[g];
        const ptrdiff_t at = static_cast<ptrdiff_t>(x);
        ahead = e * k.right;
        below[at - dir] += e * k.downBehind;
        below[at] += e * k.down;
    });
}

// Any matrix, one row at a time: the taps walked at run time, each error added where its tap
// lands. `pixel(gray, cell, m)` writes nothing and gives the pixel's code and the error it hands
// on; m is what the threshold modulation adds to the value its level is chosen for.
template <class Pixel>
void TapRow(const SDiffusionState& s, const SUnit& u, bool backwards, Pixel pixel) {
    if (s.variable) {
        VariableTapRow(s, u, backwards, pixel);
        return;
    }
    const SDiffusionMatrix& m = *s.matrix;
    const SRow& r = u.rows[0];
    int32_t* land[12];
    int32_t weight[12];
    for (uint32_t t = 0; t < m.tapCount; ++t) {
        land[t] = r.cells[m.taps[t].dy] + (backwards ? -m.taps[t].dx : m.taps[t].dx);
        weight[t] = m.taps[t].weight;
    }
    const int32_t* here = r.cells[0];
    WalkRow(s, u, backwards, [&](size_t x, uint8_t g, int64_t mod) {
        int32_t e = 0;
        r.out[x] = pixel(g, here[x] & s.keep[g], mod, e);
        for (uint32_t t = 0; t < m.tapCount; ++t) land[t][x] += e * weight[t];
    });
}

// The table's index of value v moved by m, clamped to 0..255.
inline size_t Moved(int64_t v, int64_t m) {
    const int64_t c = v + m;
    return static_cast<size_t>((c < 0 ? 0 : c > 255 ? 255 : c) + kIndexOffset);
}

template <class Index>
void GenericRow(const SDiffusionState& s, const SUnit& u, bool backwards, Index index) {
    const int32_t base = s.quotientBase;
    TapRow(s, u, backwards, [&](uint8_t g, int32_t cell, int64_t m, int32_t& e) {
        const size_t k = index((g + kIndexOffset) * base + base / 2 + cell);
        if (m == 0) {
            e = s.error[k];
            return s.code[k];
        }
        // the level chosen for v + m; the error still from v
        const int64_t raw = static_cast<int64_t>(k) - kIndexOffset, v = raw < 0 ? 0 : raw > 255 ? 255 : raw;
        const size_t moved = Moved(v, m);
        e = static_cast<int32_t>((v - s.level[moved]) * s.num);
        return s.code[moved];
    });
}

// A strength below 1 (num / den): the level is chosen as the rule says, from the share of the
// error, but the whole error is carried, so that the picture keeps its mean light (passing on
// only a share of each error leaves a bias the size of the levels' mean error: dark pictures
// came out darker). The cells hold the errors x weight x den: v_full = gray + floor((C + D/2) /
// D), clamped to -reach..255 + reach, and the error handed on is (v_full - level) x den. The
// error must grow to 1 / strength of a step before it changes a level, so v_full reaches that
// far past black and white (at most 16384: far below 2^31 in the cells).
void PartialRow(const SDiffusionState& s, const SUnit& u, bool backwards) {
    const int64_t d = s.quotientBase, num = s.num, den = s.den;
    TapRow(s, u, backwards, [&](uint8_t g, int64_t c, int64_t m, int32_t& e) {
        const int64_t chosen = g + FloorDiv(c * num + d * den / 2, d * den);
        const int64_t full = g + FloorDiv(c + d / 2, d);
        const size_t k = Moved(chosen, m);
        const int64_t kept = full < -s.reach ? -s.reach : (full > 255 + s.reach ? 255 + s.reach : full);
        e = static_cast<int32_t>((kept - s.level[k]) * den);
        return s.code[k];
    });
}

constexpr int32_t Weight(const SDiffusionMatrix& m, int dy, int dx) {
    for (uint32_t t = 0; t < m.tapCount; ++t)
        if (m.taps[t].dy == dy && m.taps[t].dx == dx) return m.taps[t].weight;
    return 0;
}

constexpr bool Fits(const SDiffusionMatrix& m) {
    for (uint32_t t = 0; t < m.tapCount; ++t) {
        const int dx = m.taps[t].dx, dy = m.taps[t].dy;
        if (dy > 2 || dx > 2 || dx < -2 || (dy == 0 && dx <= 0)) return false;
    }
    return true;
}

// A cell's errors from this row: stored where this row is the first to reach the cell (the
// farthest row down), added where a row above has been there. Stores need no cleared rows and
// no read of a line that another thread has just written.
template <bool First>
inline void Land(int32_t& cell, int32_t v) {
    if (First) {
        cell = v;
    } else {
        cell += v;
    }
}

template <class Index>
struct SLookup {
    Index index;
    int32_t base, half;
    const uint8_t* code;
    const int32_t* error;
    const int32_t* keep;
};

// One row's pass of a matrix that reaches at most 2 pixels to either side and 2 rows down,
// its weights constants: the errors for this row's next two pixels and for the five cells
// around the pixel in each row below are held in registers, and a cell below reaches memory
// once, when the pixel two behind it in the row has passed, which writes every cell of the
// farthest row from two before the row's start to two past its end. The error of a pixel
// reaches the next one through one add and a table lookup (the gray is folded into the
// quotient): that is all the time one pixel waits for the one before.
template <const SDiffusionMatrix& M, int Dir>
struct SMatrixPass {
    static_assert(Fits(M), "the loop holds taps within 2 pixels and 2 rows");
    static constexpr int32_t a1 = Weight(M, 0, 1), a2 = Weight(M, 0, 2);
    static constexpr int32_t b0 = Weight(M, 1, -2), b1 = Weight(M, 1, -1), b2 = Weight(M, 1, 0), b3 = Weight(M, 1, 1),
                             b4 = Weight(M, 1, 2);
    static constexpr int32_t c0 = Weight(M, 2, -2), c1 = Weight(M, 2, -1), c2 = Weight(M, 2, 0), c3 = Weight(M, 2, 1),
                             c4 = Weight(M, 2, 2);
    static constexpr bool kRowTwo = (c0 | c1 | c2 | c3 | c4) != 0;

    const uint8_t* gray;
    uint8_t* out;
    const int32_t* here;
    int32_t* one;
    int32_t* two;
    int32_t next1 = 0, next2 = 0;                // this row, one and two pixels on
    int32_t p0 = 0, p1 = 0, p2 = 0, p3 = 0;      // the row below, cells -2..1 from the pixel
    int32_t q0 = 0, q1 = 0, q2 = 0, q3 = 0;      // two rows below

    explicit SMatrixPass(const SRow& r) : gray(r.gray), out(r.out), here(r.cells[0]), one(r.cells[1]), two(r.cells[2]) {}

    template <class Index>
    inline void Pixel(ptrdiff_t x, const SLookup<Index>& l) {
        const uint8_t g = gray[x];
        const size_t k = l.index((g + kIndexOffset) * l.base + l.half + ((here[x] + next1) & l.keep[g]));
        out[x] = l.code[k];
        const int32_t e = l.error[k];
        next1 = next2 + e * a1;
        next2 = e * a2;
        Land<!kRowTwo>(one[x - 2 * Dir], p0 + e * b0);
        p0 = p1 + e * b1;
        p1 = p2 + e * b2;
        p2 = p3 + e * b3;
        p3 = e * b4;
        if (kRowTwo) {
            Land<true>(two[x - 2 * Dir], q0 + e * c0);
            q0 = q1 + e * c1;
            q1 = q2 + e * c2;
            q2 = q3 + e * c3;
            q3 = e * c4;
        }
    }

    // The cells the last pixel left in registers: one behind it, under it, and the two past
    // the row's end, which land in the margin.
    inline void End(ptrdiff_t width) {
        if (width == 0) return;
        const ptrdiff_t last = Dir > 0 ? width - 1 : 0;
        Land<!kRowTwo>(one[last - Dir], p0);
        Land<!kRowTwo>(one[last], p1);
        Land<!kRowTwo>(one[last + Dir], p2);
        Land<!kRowTwo>(one[last + 2 * Dir], p3);
        if (kRowTwo) {
            Land<true>(two[last - Dir], q0);
            Land<true>(two[last], q1);
            Land<true>(two[last + Dir], q2);
            Land<true>(two[last + 2 * Dir], q3);
        }
    }
};

// Pixels the second row of a unit keeps behind the first: far enough for the first row's
// errors to be in memory, and for the two rows' chains of pixels to overlap in the processor.
constexpr ptrdiff_t kPairLag = 8;

template <const SDiffusionMatrix& M, int Dir, class Index>
void MatrixUnit(const SDiffusionState& s, const SUnit& u, Index index) {
    const SLookup<Index> l{index, s.quotientBase, s.quotientBase / 2, s.code, s.error, s.keep};
    const ptrdiff_t w = static_cast<ptrdiff_t>(s.width);
    const ptrdiff_t every = static_cast<ptrdiff_t>(kPublishEvery);
    SMatrixPass<M, Dir> a(u.rows[0]);
    if (u.count == 1) {
        for (ptrdiff_t start = 0; start < w; start += every) {
            const ptrdiff_t end = start + every < w ? start + every : w;
            Report(s, u.index, static_cast<size_t>(start), static_cast<size_t>(end));
            for (ptrdiff_t i = start; i < end; ++i) a.Pixel(Dir > 0 ? i : w - 1 - i, l);
        }
        a.End(w);
        Finish(s, u.index);
        return;
    }
    // Two rows left to right, the second kPairLag pixels behind: its pixel i - kPairLag goes
    // with the first row's pixel i.
    SMatrixPass<M, 1> b(u.rows[1]);
    const ptrdiff_t total = w + kPairLag;
    for (ptrdiff_t start = 0; start < total; start += every) {
        const ptrdiff_t end = start + every < total ? start + every : total;
        const ptrdiff_t done = start > kPairLag ? start - kPairLag : 0;
        Report(s, u.index, static_cast<size_t>(done), static_cast<size_t>(end < w ? end : w));
        const ptrdiff_t firstOnly = end < w ? end : w;                    // the first row runs below this
        const ptrdiff_t both = kPairLag < firstOnly ? kPairLag : firstOnly;  // and alone below this
        ptrdiff_t i = start;
        for (; i < both; ++i) a.Pixel(i, l);
        for (; i < firstOnly; ++i) {
            a.Pixel(i, l);
            b.Pixel(i - kPairLag, l);
        }
        for (; i < end; ++i) {
            if (i == w) a.End(w);
            if (i >= kPairLag) b.Pixel(i - kPairLag, l);
        }
    }
    b.End(w);
    Finish(s, u.index);
}

template <const SDiffusionMatrix& M, int Dir>
void MatrixUnitOf(const SDiffusionState& s, const SUnit& u) {
    if (s.shift.shift != 0 || s.quotientBase == 1) {
        MatrixUnit<M, Dir>(s, u, s.shift);
    } else {
        MatrixUnit<M, Dir>(s, u, s.reciprocal);
    }
}

template <int Dir>
void GenericUnitOf(const SDiffusionState& s, const SUnit& u) {
    if (s.partial) {
        PartialRow(s, u, Dir < 0);
    } else if (s.shift.shift != 0 || s.quotientBase == 1) {
        GenericRow(s, u, Dir < 0, s.shift);
    } else {
        GenericRow(s, u, Dir < 0, s.reciprocal);
    }
}

bool SameMatrix(const SDiffusionMatrix& a, const SDiffusionMatrix& b) {
    if (a.divisor != b.divisor || a.tapCount != b.tapCount) return false;
    for (uint32_t t = 0; t < a.tapCount; ++t)
        if (a.taps[t].dx != b.taps[t].dx || a.taps[t].dy != b.taps[t].dy || a.taps[t].weight != b.taps[t].weight)
            return false;
    return true;
}

// Each built-in matrix's loops, and the rows a unit holds: two side by side where that ran
// faster on x86-64 (measured with bench_dither: Floyd-Steinberg 1.4 ns a pixel against 2.1 on
// one thread), one where the two rows' registers do not fit the processor's.
struct SLoops {
    const SDiffusionMatrix* matrix;
    UnitLoop forward, backward;
    unsigned unitRows;
};

constexpr SLoops kLoops[] = {
    {&kFloydSteinberg, MatrixUnitOf<kFloydSteinberg, 1>, MatrixUnitOf<kFloydSteinberg, -1>, 2},
    {&kAtkinson, MatrixUnitOf<kAtkinson, 1>, MatrixUnitOf<kAtkinson, -1>, 1},
    {&kJarvis, MatrixUnitOf<kJarvis, 1>, MatrixUnitOf<kJarvis, -1>, 2},
    {&kStucki, MatrixUnitOf<kStucki, 1>, MatrixUnitOf<kStucki, -1>, 2},
    {&kBurkes, MatrixUnitOf<kBurkes, 1>, MatrixUnitOf<kBurkes, -1>, 2},
    {&kSierra3, MatrixUnitOf<kSierra3, 1>, MatrixUnitOf<kSierra3, -1>, 1},
    {&kSierra2, MatrixUnitOf<kSierra2, 1>, MatrixUnitOf<kSierra2, -1>, 2},
    {&kSierraLite, MatrixUnitOf<kSierraLite, 1>, MatrixUnitOf<kSierraLite, -1>, 2},
};

uint32_t Gcd(uint32_t a, uint32_t b) {
    while (b != 0) {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

CStatus Bad(const char* why) { return CStatus::Fail(EStatus::Unsupported, why); }

// Past four threads the rows' errors crossing between processors cost more than the threads
// give (bench_dither, Floyd-Steinberg at 8192^2: 1.4 ns a pixel on one thread, 0.55 on four,
// 0.52 on eight).
constexpr unsigned kMaxThreads = 4;

}  // namespace

unsigned DiffusionThreads(unsigned asked, size_t width, size_t height, bool serpentine) {
    return WavefrontThreads(asked == 0 ? AvailableCpus() : asked, width, height, serpentine, kMaxThreads);
}

SRow SDiffusionState::RowAt(size_t y, const uint8_t* gray, uint8_t* out) const {
    SRow r;
    r.y = y;
    r.gray = gray;
    r.out = out;
    for (uint32_t dy = 0; dy <= kMaxRowsDown; ++dy) r.cells[dy] = errors.Row(y + dy);
    return r;
}

void SDiffusionState::RunUnit(uint64_t unit) const {
    const size_t i = static_cast<size_t>(unit - bandUnit) * unitRows;
    const size_t y = bandFirst + i;
    SUnit u;
    u.index = unit;
    u.count = bandRows - i < unitRows ? static_cast<unsigned>(bandRows - i) : unitRows;
    if (make != nullptr) wave.Begin(unit);
    for (unsigned k = 0; k < u.count; ++k) {
        uint8_t* out = bandOut + static_cast<ptrdiff_t>(i + k) * outStride;
        if (make != nullptr) (*make)(i + k, out);
        u.rows[k] = RowAt(y + k, make != nullptr ? out : bandGray + static_cast<ptrdiff_t>(i + k) * grayStride, out);
    }
    if (clearAhead) errors.Clear(y + rowsDown);  // its first user is this row
    (serpentine && y % 2 == 1 ? backward : forward)(*this, u);
}

CDiffusionHalftoner::CDiffusionHalftoner() = default;
CDiffusionHalftoner::~CDiffusionHalftoner() = default;

unsigned CDiffusionHalftoner::Threads() const { return m_impl ? m_impl->wave.Threads() : 1; }

CStatus CDiffusionHalftoner::Start(const SDiffusionMatrix& matrix, const SDiffusionOptions& o, size_t width,
                                   size_t height) {
    if (m_impl) return CStatus::Fail(EStatus::Internal, "diffusion already started");
    if (o.levels < kMinLevels || o.levels > kMaxLevels)
        return Bad(KeptText("the number of levels must be " + LevelsRange()));
    if (o.strength > kFullStrength) return Bad("the diffusion strength must be 0 to 1");
    uint32_t sum = 0, rowsDown = 1, reach = 0;
    for (uint32_t t = 0; t < matrix.tapCount && t < 12; ++t) {
        const SDiffusionTap& tap = matrix.taps[t];
        const uint32_t dx = static_cast<uint32_t>(tap.dx < 0 ? -tap.dx : tap.dx);
        if (tap.dy > kMaxRowsDown || dx > kMargin || (tap.dy == 0 && tap.dx <= 0))
            return Bad("a diffusion tap reaches a pixel already done or too far");
        sum += tap.weight;
        if (tap.dy > rowsDown) rowsDown = tap.dy;
        if (dx > reach) reach = dx;
    }
    if (matrix.tapCount > 12 || matrix.divisor == 0 || matrix.divisor > kMaxDivisor || sum > matrix.divisor)
        return Bad("a diffusion matrix's weights must add up to at most its divisor, at most 64");
    std::unique_ptr<SDiffusionState> s(new (std::nothrow) SDiffusionState);
    if (!s) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the error diffusion");
    s->matrix = &matrix;
    s->width = width;
    s->height = height;
    s->serpentine = o.serpentine;
    if (o.variable != nullptr) {
        rowsDown = 1;
        reach = 1;
    }
    s->rowsDown = rowsDown;
    s->lag = reach;
    const uint32_t divisor = o.variable != nullptr ? kVariableDivisor : matrix.divisor;

    // Equal fractions give equal results: the strength is reduced first.
    constexpr uint32_t kSteps = kFullStrength / kStrengthDen;
    const uint32_t strengthNum = (o.strength + kSteps / 2) / kSteps;
    const uint32_t g = strengthNum == 0 ? kStrengthDen : Gcd(strengthNum, kStrengthDen);
    const uint32_t num = strengthNum / g, den = kStrengthDen / g;
    const uint32_t d = divisor * den;
    s->quotientBase = static_cast<int32_t>(d);
    if ((d & (d - 1)) == 0) {
        while ((1u << s->shift.shift) < d) ++s->shift.shift;
    } else {
        s->reciprocal.reciprocal = ((uint64_t{1} << 42) + d - 1) / d;
    }
    uint32_t value[256];
    for (uint32_t k = 0; k < o.levels; ++k) {
        value[k] = o.levelValues != nullptr ? o.levelValues[k] : LevelGray(k, o.levels);
        if (k > 0 && value[k] < value[k - 1]) return Bad("the levels' values must rise");
    }
    for (size_t i = 0; i < kTableSize; ++i) {
        const int32_t raw = static_cast<int32_t>(i) - kIndexOffset;
        const uint32_t v = static_cast<uint32_t>(raw < 0 ? 0 : raw > 255 ? 255 : raw);
        // The nearest level: the last at or below v, or the next one where it is as near.
        uint32_t k = 0;
        while (k + 1 < o.levels && value[k + 1] <= v) ++k;
        if (k + 1 < o.levels && value[k + 1] - v <= v - value[k]) ++k;
        const uint32_t level = value[k];
        const uint32_t gray = LevelGray(k, o.levels);
        s->code[i] = o.codes != nullptr ? o.codes[k] : static_cast<uint8_t>(o.invert ? 255 - gray : gray);
        s->error[i] = (static_cast<int32_t>(v) - static_cast<int32_t>(level)) * static_cast<int32_t>(num);
        s->level[i] = static_cast<int32_t>(level);
    }
    s->num = num;
    s->den = den;
    s->partial = num != 0 && num != den;
    s->reach = num == 0 ? 0 : (255 * int64_t{den} + num - 1) / num;
    // at most 16384, and within 32 bits in the cells: (255 + reach) x den x divisor
    const int64_t cellReach = INT32_MAX / (int64_t{den} * divisor) - 255;
    s->reach = s->reach > 16384 ? 16384 : s->reach;
    s->reach = s->reach > cellReach ? cellReach : s->reach;
    const bool pure = o.levels > 2 || o.variable != nullptr;
    for (uint32_t v = 0; v < 256; ++v) s->keep[v] = pure && (v == 0 || v == 255) ? 0 : -1;
    if (o.modulation != nullptr && o.modulationPeak != 0 && o.variable == nullptr) {
        if (o.modulationPeak > 255 || o.modulation->levels == 0) return Bad("a threshold modulation's peak is at most 255");
        s->modulation = o.modulation;
        // peak x 4t(1 - t), t = v / 255, rounded
        for (int32_t v = 0; v < 256; ++v)
            s->swing[v] = static_cast<int32_t>((int64_t{o.modulationPeak} * 4 * v * (255 - v) + 65025 / 2) / 65025);
    }
    if (o.variable != nullptr) {
        s->variable = true;
        // each gray's tone: its place between the levels around it, 0 to 255
        uint32_t k = 0;
        for (uint32_t v = 0; v < 256; ++v) {
            while (k + 2 < o.levels && value[k + 1] <= v) ++k;
            const uint32_t lo = value[k], hi = value[k + 1], step = hi > lo ? hi - lo : 1;
            const uint32_t at = v < lo ? 0 : v > hi ? step : v - lo;
            const uint32_t tone = (at * 255 + step / 2) / step;
            const uint32_t index = tone > 127 ? 255 - tone : tone;
            s->weights[v] = o.variable->weights[index];
            if (o.modulation != nullptr)
                s->swing[v] = static_cast<int32_t>(
                    (int64_t{o.variable->modulation[index]} * o.modulationPeak * step + 10000) / 20000);
        }
        if (o.modulation != nullptr && o.modulationPeak != 0) {
            if (o.modulationPeak > 255 || o.modulation->levels == 0)
                return Bad("a threshold modulation's share is at most 255 %");
            s->modulation = o.modulation;
            s->modulationCentre = static_cast<int32_t>(o.modulation->levels);
        }
    }
    if (s->modulation != nullptr) {
        const uint64_t twice = uint64_t{2} * s->modulation->levels;
        if ((twice & (twice - 1)) == 0)
            while ((uint64_t{1} << s->modulationShift) < twice) ++s->modulationShift;
        const size_t w = s->modulation->width;
        if (w > 1 && (w & (w - 1)) == 0) s->modulationMask = w - 1;
    }
    s->forward = GenericUnitOf<1>;
    s->backward = GenericUnitOf<-1>;
    for (const SLoops& l : kLoops)
        if (!s->partial && s->modulation == nullptr && !s->variable && SameMatrix(matrix, *l.matrix)) {
            s->forward = l.forward;
            s->backward = l.backward;
            s->lag = 2;  // its cells below reach memory two pixels late
            s->clearAhead = false;
            s->unitRows = o.serpentine ? 1 : l.unitRows;
        }

    const unsigned threads = s->wave.Start(DiffusionThreads(o.threads, width, height, o.serpentine), width);
    // Rows in use at once: those of the units in flight, and the rows below them.
    CStatus st = s->errors.Allocate(width, threads * s->unitRows + rowsDown + 1);
    if (!st.ok()) return st;
    for (uint32_t y = 0; y < rowsDown; ++y) s->errors.Clear(y);
    m_impl = std::move(s);
    return CStatus::Success();
}

void CDiffusionHalftoner::Run(const uint8_t* gray, ptrdiff_t grayStride, uint8_t* out, ptrdiff_t outStride, size_t rows) {
    if (!m_impl) return;
    SDiffusionState& s = *m_impl;
    const uint64_t units = (rows + s.unitRows - 1) / s.unitRows;
    s.SetBand(gray, grayStride, out, outStride, rows);
    auto unit = [&s](uint64_t u) { s.RunUnit(u); };
    s.wave.Run(units, unit);
    s.nextRow += rows;
    s.nextUnit += units;
}

void CDiffusionHalftoner::RunMade(CFunctionRef<void(size_t, uint8_t*)> make, uint8_t* out, ptrdiff_t outStride,
                                  size_t rows) {
    if (!m_impl) return;
    m_impl->make = &make;
    Run(nullptr, 0, out, outStride, rows);
    m_impl->make = nullptr;
}

CStatus DitherDiffusion(const SDiffusionMatrix& matrix, const uint8_t* gray, uint8_t* out, size_t width, size_t rows,
                        bool serpentine, bool invert, unsigned threads) {
    SDiffusionOptions o;
    o.serpentine = serpentine;
    o.invert = invert;
    o.threads = threads == 0 ? 1 : threads;
    CDiffusionHalftoner h;
    CStatus st = h.Start(matrix, o, width, rows);
    if (st.ok()) h.Run(gray, static_cast<ptrdiff_t>(width), out, static_cast<ptrdiff_t>(width), rows);
    return st;
}

}  // namespace tbd
