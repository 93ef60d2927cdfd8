// Micro-benchmarks: gray conversion and dither per input kind, loading from and saving to
// memory, and the whole exported call on files, at 256^2, 2048^2 and 8192^2 pixels.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BMPImage.h"
#include "BenchPictures.h"
#include "DiffusionKernel.h"
#include "GrayRules.h"
#include "Methods.h"
#include "DitherJob.h"
#include "TarvoskBMPDithering.h"

namespace {

const testsupport::Bytes& Input(int size, bool colour) {
    static std::map<std::pair<int, bool>, testsupport::Bytes> cache;
    auto& b = cache[{size, colour}];
    if (b.empty()) b = benchpics::Picture(size, colour);
    return b;
}

void Pixels(benchmark::State& state, int64_t bytesPerIteration) {
    state.SetBytesProcessed(state.iterations() * bytesPerIteration);
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)) *
                                                        static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsRate);
}

void BM_ConvertToGray(benchmark::State& state, bool colour) {
    const auto& in = Input(static_cast<int>(state.range(0)), colour);
    tbd::CBMPImage img;
    img.LoadFromMemory(in.data(), in.size());
    for (auto _ : state) {
        img.ConvertToGray();
        benchmark::DoNotOptimize(img.m_pGray.get());
    }
    Pixels(state, static_cast<int64_t>(in.size()));
}

void BM_OrderedDither(benchmark::State& state, bool colour) {
    const auto& in = Input(static_cast<int>(state.range(0)), colour);
    tbd::CBMPImage img;
    img.LoadFromMemory(in.data(), in.size());
    img.ConvertToGray();
    for (auto _ : state) {
        img.OrderedDither();
        benchmark::DoNotOptimize(img.m_pPixels.get());
    }
    Pixels(state, state.range(0) * state.range(0));
}

void BM_LoadFromMemory(benchmark::State& state, bool colour) {
    const auto& in = Input(static_cast<int>(state.range(0)), colour);
    for (auto _ : state) {
        tbd::CBMPImage img;
        benchmark::DoNotOptimize(img.LoadFromMemory(in.data(), in.size()));
    }
    Pixels(state, static_cast<int64_t>(in.size()));
}

void BM_SaveToMemory(benchmark::State& state, bool colour) {
    const auto& in = Input(static_cast<int>(state.range(0)), colour);
    tbd::CBMPImage img;
    img.LoadFromMemory(in.data(), in.size());
    tbd::DitherImage(img);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        img.SaveToMemory(out);
        benchmark::DoNotOptimize(out.data());
    }
    Pixels(state, static_cast<int64_t>(out.size()));
}

void BM_BMPDitherDLL(benchmark::State& state, bool colour) {
    const auto& in = Input(static_cast<int>(state.range(0)), colour);
    const std::string dir = P_tmpdir;
    const std::string src = dir + "/tbd-bench-in-" + std::to_string(getpid()) + ".bmp";
    const std::string dst = dir + "/tbd-bench-out-" + std::to_string(getpid()) + ".bmp";
    if (FILE* f = std::fopen(src.c_str(), "wb")) {
        std::fwrite(in.data(), 1, in.size(), f);
        std::fclose(f);
    }
    const std::u16string wsrc(src.begin(), src.end()), wdst(dst.begin(), dst.end());
    for (auto _ : state) {
        if (BMPDitherDLL(wsrc.c_str(), wdst.c_str()) != BMPDITHER_OK) state.SkipWithError("BMPDitherDLL failed");
    }
    Pixels(state, static_cast<int64_t>(in.size()));
    std::remove(src.c_str());
    std::remove(dst.c_str());
}

// One error-diffusion method over an 8192 x 8192 gray plane in bands of 64 rows, on a given
// number of threads (0: as many as the kernel takes).
void BM_Diffusion(benchmark::State& state, const char* method) {
    const size_t size = 8192, band = 64;
    const auto& in = Input(static_cast<int>(size), false);
    tbd::CBMPImage img;
    img.LoadFromMemory(in.data(), in.size());
    img.ConvertToGray();
    std::vector<uint8_t> out(size * size);
    tbd::SHalftone how;
    how.method = &tbd::MethodAt(static_cast<size_t>(tbd::FindMethod(method)));
    how.threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<tbd::CHalftoner> h;
        if (!tbd::StartHalftoner(how, size, size, h).ok()) state.SkipWithError("cannot start");
        for (size_t y = 0; y < size; y += band)
            h->Run(img.m_pGray.get() + y * size, size, out.data() + y * size, size, band);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * size * size,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The default's work: a 24-bit 8192 x 8192 picture (its BMP rows) made gray in linear light by
// the diffusion's own threads as they take each row (RunMade), then Floyd-Steinberg, in bands of
// 16 rows a thread as the tool runs it.
void BM_LinearGrayDiffusion(benchmark::State& state) {
    const size_t size = 8192;
    const auto& in = Input(static_cast<int>(size), true);
    const uint8_t* rows = in.data() + (in.size() - size * size * 3);  // bottom-up rows, no padding
    std::vector<uint8_t> out(size * size);
    tbd::SHalftone how;
    how.method = &tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg")));
    how.threads = static_cast<unsigned>(state.range(0));
    how.rule = tbd::EGrayRule::Linear;
    const size_t band = 16 * tbd::DiffusionThreads(how.threads, size, size, false);
    for (auto _ : state) {
        std::unique_ptr<tbd::CHalftoner> h;
        if (!tbd::StartHalftoner(how, size, size, h).ok()) state.SkipWithError("cannot start");
        for (size_t y = 0; y < size; y += band) {
            const size_t n = size - y < band ? size - y : band;
            auto make = [&](size_t i, uint8_t* gray) {
                tbd::GrayFromColour(tbd::EGrayRule::Linear, tbd::EChannelOrder::Bgr, rows + (y + i) * size * 3, gray, size);
            };
            h->RunMade(make, out.data() + y * size, static_cast<ptrdiff_t>(size), n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * size * size,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Threads(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(256)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK_CAPTURE(BM_ConvertToGray, bgr24, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ConvertToGray, indexed8, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_OrderedDither, bgr24, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_OrderedDither, indexed8, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LoadFromMemory, bgr24, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LoadFromMemory, indexed8, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_SaveToMemory, bgr24, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_SaveToMemory, indexed8, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_BMPDitherDLL, bgr24, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_BMPDitherDLL, indexed8, false)->Apply(Sizes);

BENCHMARK_CAPTURE(BM_Diffusion, floyd_steinberg, "floyd-steinberg")->Apply(Threads);
// (more than four threads are given four: DiffusionThreads)
BENCHMARK(BM_LinearGrayDiffusion)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Diffusion, atkinson, "atkinson")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Diffusion, jarvis, "jarvis")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Diffusion, stucki, "stucki")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Diffusion, burkes, "burkes")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Diffusion, sierra3, "sierra3")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Diffusion, sierra2, "sierra2")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Diffusion, sierra_lite, "sierra-lite")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Diffusion, ostromoukhov, "ostromoukhov")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Diffusion, zhou_fang, "zhou-fang")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Diffusion, stucki_bn, "stucki-bn")->Apply(Threads);

BENCHMARK_MAIN();
