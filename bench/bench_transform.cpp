// Micro-benchmarks of the picture stages at the sizes of a phone photo on its way to a panel:
// a 4032 x 3024 picture resized (cover) onto 800 x 480 in linear light by each filter, gray
// and colour, and from the sizes a JPEG decoder's DCT scaling hands over (1/2: 2016 x 1512,
// 1/4: 1008 x 756); the tone stages on the 800 x 480 result. Pixels/s counts input pixels.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Geometry.h"
#include "ResizeStage.h"
#include "TransformChain.h"

namespace {

using namespace tbd;

class CNullSink final : public CRowSink {
public:
    CStatus Put(const uint8_t* rows, ptrdiff_t, uint32_t) override {
        benchmark::DoNotOptimize(rows);
        return CStatus::Success();
    }
    CStatus Close() override { return CStatus::Success(); }
};

const std::vector<uint8_t>& Picture(uint32_t w, uint32_t h, unsigned channels) {
    static std::vector<uint8_t> cache[2][3];
    const int which = w == 4032 ? 0 : w == 2016 ? 1 : 2;
    std::vector<uint8_t>& p = cache[channels == 3][which];
    if (p.empty()) {
        p.resize(size_t{w} * h * channels);
        uint32_t s = 12345;
        for (size_t i = 0; i < p.size(); ++i) {
            s = s * 1103515245u + 12345u;
            const size_t x = (i / channels) % w, y = i / channels / w;
            p[i] = static_cast<uint8_t>((x * 255 / w + y * 255 / h) / 2 + (s >> 28));
        }
    }
    return p;
}

// Feeds the picture in bands of 16 rows, as a streaming reader would.
void Feed(benchmark::State& state, const SRowFormat& f, CTransformStage& stage) {
    const std::vector<uint8_t>& p = Picture(f.width, f.height, BytesPerPixel(f.layout));
    for (uint32_t y = 0; y < f.height; y += 16) {
        CStatus st = stage.Put(p.data() + f.RowBytes() * y, f.Stride(), std::min(16u, f.height - y));
        if (!st.ok()) state.SkipWithError(st.reason);
    }
    CStatus st = stage.Close();
    if (!st.ok()) state.SkipWithError(st.reason);
}

void Count(benchmark::State& state, uint64_t pixels) {
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pixels), benchmark::Counter::kIsRate);
}

void BM_ResizeCover(benchmark::State& state, uint32_t w, uint32_t h, ERowLayout kind, EFilter filter) {
    if (!ResamplerBuiltIn(filter)) return state.SkipWithError("not built in");
    const SRowFormat f{w, h, kind};
    SGeometryRequest r;
    r.resize = SResize{800, 480};
    r.fit = EFit::Cover;
    SGeometryPlan plan;
    PlanGeometry(w, h, r, plan);
    CNullSink sink;
    uint64_t held = 0;
    for (auto _ : state) {
        std::unique_ptr<CResizeStage> stage;
        CStatus st = CResizeStage::Create(f, plan.source, 800, 480, filter, sink, stage);
        if (!st.ok()) return state.SkipWithError(st.reason);
        Feed(state, f, *stage);
        held = stage->BufferBytes();
    }
    Count(state, uint64_t{w} * h);
    state.counters["held MiB"] = static_cast<double>(held) / (1 << 20);
}

void BM_Tone(benchmark::State& state, ERowLayout kind, SToneRequest tone) {
    const SRowFormat f{800, 480, kind};
    SGeometryPlan plan;
    PlanGeometry(800, 480, SGeometryRequest{}, plan);
    const uint8_t pad[3] = {255, 255, 255};
    CNullSink sink;
    for (auto _ : state) {
        std::unique_ptr<CTransformChain> chain;
        CStatus st = CTransformChain::Create(f, plan, EFilter::Lanczos, pad, tone, sink, chain);
        if (!st.ok()) return state.SkipWithError(st.reason);
        Feed(state, f, *chain);
    }
    Count(state, 800 * 480);
}

SToneRequest Curve() {
    SToneRequest t;
    t.curve.brightness = 10, t.curve.contrast = 20, t.curve.gamma = 1.2, t.curve.dotGain = 15;
    return t;
}
SToneRequest Normalize() {
    SToneRequest t;
    t.normalize = true;
    return t;
}
SToneRequest Sharpen() {
    SToneRequest t;
    t.sharpen = 1;
    return t;
}

}  // namespace

BENCHMARK_CAPTURE(BM_ResizeCover, rgb_4032_lanczos, 4032, 3024, ERowLayout::Rgb, EFilter::Lanczos)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResizeCover, gray_4032_lanczos, 4032, 3024, ERowLayout::Gray, EFilter::Lanczos)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResizeCover, rgb_4032_mitchell, 4032, 3024, ERowLayout::Rgb, EFilter::Mitchell)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResizeCover, rgb_4032_box, 4032, 3024, ERowLayout::Rgb, EFilter::Box)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResizeCover, rgb_4032_nearest, 4032, 3024, ERowLayout::Rgb, EFilter::Nearest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResizeCover, rgb_2016_lanczos, 2016, 1512, ERowLayout::Rgb, EFilter::Lanczos)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResizeCover, rgb_1008_lanczos, 1008, 756, ERowLayout::Rgb, EFilter::Lanczos)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResizeCover, gray_1008_lanczos, 1008, 756, ERowLayout::Gray, EFilter::Lanczos)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tone, rgb_curve, ERowLayout::Rgb, Curve())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tone, gray_curve, ERowLayout::Gray, Curve())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tone, rgb_normalize, ERowLayout::Rgb, Normalize())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tone, rgb_sharpen, ERowLayout::Rgb, Sharpen())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tone, gray_sharpen, ERowLayout::Gray, Sharpen())->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
