// Writes the threshold maps that are not Bayer matrices, as C++ data, to the file named by
// its argument; run at build time. Integer arithmetic only, so that every machine writes the
// same bytes.
//
// - Clustered-dot screens (4x4, 6x6, 8x8): the 45-degree dot screens of print. Each tile holds
//   two dots, one on its corners and one in its middle; a pixel's value falls with its
//   distance from the nearer dot centre, so that as the gray falls the black dots grow round
//   from their centres until they touch.
// - Blue noise (64x64): the void-and-cluster method. From a sparse random pattern made even
//   by moving points from the tightest cluster to the largest void, points are ranked by
//   taking them away tightest-cluster first, then the pattern is filled largest-void first.
//   Energy is a Gaussian of sigma 1.5 on the torus, in 1/65536 fixed point.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

std::vector<uint32_t> ClusteredDot(int n) {
    // Pixel centres in half-pixel units: (2x + 1, 2y + 1) in a tile of 2n. Dot A sits on the
    // corners, dot B in the middle at (n, n).
    struct SPixel {
        int64_t distance;
        int dot, x, y;
        int turn;  // its place among the pixels of its dot at the same distance
    };
    std::vector<SPixel> pixels;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int px = 2 * x + 1, py = 2 * y + 1;
            const int ax = px < 2 * n - px ? px : 2 * n - px, ay = py < 2 * n - py ? py : 2 * n - py;
            const int64_t da = int64_t{ax} * ax + int64_t{ay} * ay;
            const int64_t db = int64_t{px - n} * (px - n) + int64_t{py - n} * (py - n);
            pixels.push_back(da <= db ? SPixel{da, 0, x, y, 0} : SPixel{db, 1, x, y, 0});
        }
    for (SPixel& p : pixels)
        for (const SPixel& q : pixels)
            if (q.dot == p.dot && q.distance == p.distance && (q.y < p.y || (q.y == p.y && q.x < p.x))) ++p.turn;
    // Nearest to a centre first, the two dots taking turns.
    for (size_t i = 1; i < pixels.size(); ++i)
        for (size_t j = i; j > 0; --j) {
            const SPixel &a = pixels[j - 1], &b = pixels[j];
            const bool after = a.distance != b.distance ? a.distance > b.distance
                               : a.turn != b.turn       ? a.turn > b.turn
                                                        : a.dot > b.dot;
            if (!after) break;
            std::swap(pixels[j - 1], pixels[j]);
        }
    // The nearest pixels turn black first as the gray falls: they get the highest values.
    std::vector<uint32_t> map(static_cast<size_t>(n * n));
    const uint32_t top = static_cast<uint32_t>(n * n - 1);
    for (size_t rank = 0; rank < pixels.size(); ++rank)
        map[static_cast<size_t>(pixels[rank].y * n + pixels[rank].x)] = top - static_cast<uint32_t>(rank);
    return map;
}

class CVoidAndCluster {
public:
    explicit CVoidAndCluster(int n) : m_n(n), m_kernel(static_cast<size_t>(n * n)), m_energy(static_cast<size_t>(n * n)),
                                      m_on(static_cast<size_t>(n * n), false) {
        // exp(-r^2 / (2 sigma^2)) with sigma 1.5 is b^(r^2) for b = exp(-2/9): powers of b in
        // 2^-32 fixed point, kept as 1/65536.
        const uint64_t b = 3439140958u;  // round(2^32 * exp(-2/9))
        std::vector<uint64_t> power(static_cast<size_t>(n * n / 2 + 1));
        power[0] = uint64_t{1} << 32;
        for (size_t k = 1; k < power.size(); ++k) power[k] = (power[k - 1] * b + (uint64_t{1} << 31)) >> 32;
        for (int dy = 0; dy < n; ++dy)
            for (int dx = 0; dx < n; ++dx) {
                const int ox = dx <= n / 2 ? dx : n - dx, oy = dy <= n / 2 ? dy : n - dy;
                const size_t r2 = static_cast<size_t>(ox * ox + oy * oy);
                m_kernel[static_cast<size_t>(dy * n + dx)] = r2 < power.size() ? (power[r2] + 32768) >> 16 : 0;
            }
    }

    std::vector<uint32_t> Ranks() {
        const size_t total = static_cast<size_t>(m_n * m_n);
        // A sparse random pattern: a tenth of the pixels, from a fixed seed.
        uint32_t s = 0x9E3779B9u;
        size_t ones = 0;
        while (ones < total / 10) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const size_t p = s % total;
            if (!m_on[p]) {
                Set(p, true);
                ++ones;
            }
        }
        // Even it out: the tightest cluster's point moves to the largest void until it would
        // move back.
        for (;;) {
            const size_t cluster = Extreme(true);
            Set(cluster, false);
            const size_t gap = Extreme(false);
            Set(gap, true);
            if (gap == cluster) break;
        }
        const std::vector<bool> initial = m_on;
        const std::vector<int64_t> initialEnergy = m_energy;
        std::vector<uint32_t> rank(total);
        for (size_t r = ones; r-- > 0;) {
            const size_t cluster = Extreme(true);
            Set(cluster, false);
            rank[cluster] = static_cast<uint32_t>(r);
        }
        m_on = initial;
        m_energy = initialEnergy;
        // Up to half the pixels and beyond: where the points are sparsest of all, which on a
        // torus is where the gaps are tightest once the gaps are the minority.
        for (size_t r = ones; r < total; ++r) {
            const size_t gap = Extreme(false);
            Set(gap, true);
            rank[gap] = static_cast<uint32_t>(r);
        }
        return rank;  // row by row, as the maps are held
    }

private:
    void Set(size_t p, bool on) {
        m_on[p] = on;
        const int px = static_cast<int>(p) % m_n, py = static_cast<int>(p) / m_n;
        for (int y = 0; y < m_n; ++y)
            for (int x = 0; x < m_n; ++x) {
                const int dx = (x - px + m_n) % m_n, dy = (y - py + m_n) % m_n;
                const int64_t k = static_cast<int64_t>(m_kernel[static_cast<size_t>(dy * m_n + dx)]);
                m_energy[static_cast<size_t>(y * m_n + x)] += on ? k : -k;
            }
    }

    // The set pixel of most energy (tightest cluster) or the clear pixel of least (largest
    // void); the first in row order on a tie.
    size_t Extreme(bool cluster) const {
        size_t best = 0;
        bool found = false;
        for (size_t p = 0; p < m_on.size(); ++p) {
            if (m_on[p] != cluster) continue;
            if (!found || (cluster ? m_energy[p] > m_energy[best] : m_energy[p] < m_energy[best])) {
                best = p;
                found = true;
            }
        }
        return best;
    }

    int m_n;
    std::vector<uint64_t> m_kernel;
    std::vector<int64_t> m_energy;
    std::vector<bool> m_on;
};

void Emit(FILE* out, const char* name, const std::vector<uint32_t>& map) {
    std::fprintf(out, "constexpr uint16_t %s[%zu] = {", name, map.size());
    for (size_t i = 0; i < map.size(); ++i) std::fprintf(out, "%s%u,", i % 16 == 0 ? "\n    " : " ", map[i]);
    std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.h\n", argv[0]);
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated by src/halftone/mapgen/MakeThresholdMaps.cpp; row y, column x at y * side + x.\n#pragma once\n\n"
                      "#include <cstdint>\n\nnamespace tbd {\n\n");
    Emit(out, "kClusterDot4", ClusteredDot(4));
    Emit(out, "kClusterDot6", ClusteredDot(6));
    Emit(out, "kClusterDot8", ClusteredDot(8));
    Emit(out, "kBlueNoise64", CVoidAndCluster(64).Ranks());
    std::fprintf(out, "}  // namespace tbd\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
