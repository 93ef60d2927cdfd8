// Micro-benchmarks of the palette components on photo-like 24-bit pictures at 2048^2 and
// 8192^2: the palette's ordered dither and colour Floyd-Steinberg with the 7-colour preset,
// the full-range ordered rule to 4 gray levels, and building the nearest-colour search for
// 256 colours. Each picture is fed in bands of 64 rows, as the pipeline does; Floyd-Steinberg
// and the ordered dither on 1, 4 and 8 threads.
//   bench_palette [--benchmark_filter=REGEX]    (TBD_BENCH_RGB=FILE.rgb WIDTH: a picture of one's own)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "ColourDiffusion.h"
#include "FullRangeOrdered.h"
#include "GrayLevels.h"
#include "Methods.h"
#include "PaletteOrdered.h"
#include "PalettePresets.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kBand = 64;

// Photo-like colour: overlapping soft blobs of colour over a sky-to-ground gradient, with
// sensor-like grain, so that the picture holds many colours and smooth transitions.
const Bytes& Rgb(size_t size) {
    static std::map<size_t, Bytes> cache;
    Bytes& b = cache[size];
    if (!b.empty()) return b;
    b.resize(size * size * 3);
    std::mt19937 rng(42);
    struct SBlob {
        double x, y, r, c[3];
    };
    std::vector<SBlob> blobs(12);
    for (auto& o : blobs) o = {rng() % 1000 / 1000.0, rng() % 1000 / 1000.0, 0.1 + rng() % 300 / 1000.0, {double(rng() % 256), double(rng() % 256), double(rng() % 256)}};
    for (size_t y = 0; y < size; ++y)
        for (size_t x = 0; x < size; ++x) {
            const double u = double(x) / size, v = double(y) / size;
            double c[3] = {90 + 120 * (1 - v), 140 + 80 * (1 - v), 200 - 150 * v};
            for (const auto& o : blobs) {
                const double d2 = ((u - o.x) * (u - o.x) + (v - o.y) * (v - o.y)) / (o.r * o.r);
                if (d2 < 1)
                    for (int i = 0; i < 3; ++i) c[i] += (o.c[i] - c[i]) * (1 - d2) * (1 - d2);
            }
            for (int i = 0; i < 3; ++i) {
                const double g = c[i] + static_cast<int>(rng() % 13) - 6;
                b[(y * size + x) * 3 + static_cast<size_t>(i)] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
            }
        }
    return b;
}

// The picture of TBD_BENCH_RGB ("FILE WIDTH": raw RGB bytes, as `convert photo.png rgb:FILE`
// writes them), or the made one.
const Bytes& Picture(size_t size, size_t& width, size_t& height) {
    static Bytes own;
    static size_t ownWidth = 0;
    const char* picture = std::getenv("TBD_BENCH_RGB");
    char path[4096];
    if (own.empty() && picture != nullptr && std::sscanf(picture, "%4095s %zu", path, &ownWidth) == 2 && ownWidth > 0)
        if (FILE* f = std::fopen(path, "rb")) {
            uint8_t chunk[1 << 16];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) own.insert(own.end(), chunk, chunk + n);
            std::fclose(f);
            own.resize(own.size() / (3 * ownWidth) * 3 * ownWidth);
        }
    if (!own.empty()) {
        width = ownWidth;
        height = own.size() / (3 * ownWidth);
        return own;
    }
    width = height = size;
    return Rgb(size);
}

tbd::SDevicePalette Preset(const char* name) {
    tbd::SDevicePalette p;
    tbd::PaletteOfPreset(*tbd::FindPalettePreset(name), p);
    return p;
}

const tbd::SMethod& Method(const char* name) { return tbd::MethodAt(static_cast<size_t>(tbd::FindMethod(name))); }

void Count(benchmark::State& state, size_t pixels) {
    state.counters["Mpixels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}

template <class Kernel>
void Bands(benchmark::State& state, Kernel& kernel, const Bytes& rgb, Bytes& out, size_t width, size_t height) {
    for (size_t y = 0; y < height; y += kBand) {
        const size_t rows = height - y < kBand ? height - y : kBand;
        if (!kernel.Run(rgb.data() + y * width * 3, out.data() + y * width, rows).ok()) state.SkipWithError("failed");
    }
}

// A new picture each iteration: the search and the plans are made again.
template <class Kernel, class How>
void Dither(benchmark::State& state, How how) {
    size_t w, h;
    const Bytes& rgb = Picture(static_cast<size_t>(state.range(0)), w, h);
    const tbd::SDevicePalette p = Preset("acep7");
    Bytes out(w * h);
    how.palette = &p;
    how.threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        Kernel k;
        if (!k.Start(how, w).ok()) state.SkipWithError("start failed");
        Bands(state, k, rgb, out, w, h);
        benchmark::DoNotOptimize(out.data());
    }
    Count(state, w * h);
}

void BM_PaletteOrdered(benchmark::State& state) {
    tbd::SPaletteOrdered how;
    how.map = Method("bayer8").map;
    Dither<tbd::CPaletteOrdered>(state, how);
}

void BM_ColourFloydSteinberg(benchmark::State& state) {
    tbd::SColourDiffusion how;
    how.matrix = Method("floyd-steinberg").matrix;
    Dither<tbd::CColourDiffusion>(state, how);
}

void BM_FourLevelOrdered(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Bytes gray(n * n), out(n * n);
    const Bytes& rgb = Rgb(n);
    for (size_t i = 0; i < n * n; ++i) gray[i] = rgb[3 * i + 1];
    for (auto _ : state) {
        tbd::CFullRangeOrdered k;
        if (!k.Start(*Method("bayer8").map, n, 4, tbd::kFullStrength, nullptr).ok()) state.SkipWithError("start failed");
        for (size_t y = 0; y < n; y += kBand) k.Run(gray.data() + y * n, out.data() + y * n, kBand);
        benchmark::DoNotOptimize(out.data());
    }
    Count(state, n * n);
}

// The search for 256 colours built anew and asked for every colour of a 64^3 grid: its whole
// build.
void MatcherBuild(benchmark::State& state, const std::vector<tbd::SColour>& colours) {
    for (auto _ : state) {
        tbd::CColourMatcher m;
        if (!m.Start(colours.data(), 256, tbd::EMatchSpace::Oklab).ok()) state.SkipWithError("start failed");
        unsigned sum = 0;
        for (int r = 0; r < 256; r += 4)
            for (int g = 0; g < 256; g += 4)
                for (int b = 0; b < 256; b += 4) sum += m.Nearest(uint8_t(r), uint8_t(g), uint8_t(b));
        benchmark::DoNotOptimize(sum);
    }
}

void BM_MatcherBuild256(benchmark::State& state) {
    std::mt19937 rng(1);
    std::vector<tbd::SColour> colours(256);
    for (auto& c : colours) c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    MatcherBuild(state, colours);
}

// 256 copies of black: duplicates must cost what one colour does (they were each cell's 256
// candidates, seconds for a picture).
void BM_MatcherBuild256Duplicates(benchmark::State& state) { MatcherBuild(state, std::vector<tbd::SColour>(256, tbd::SColour{0, 0, 0})); }

}  // namespace

BENCHMARK(BM_PaletteOrdered)->ArgsProduct({{2048, 8192}, {1, 4, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourFloydSteinberg)->ArgsProduct({{2048, 8192}, {1, 4, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourLevelOrdered)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MatcherBuild256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MatcherBuild256Duplicates)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
