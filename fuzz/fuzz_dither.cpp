// Fuzz target: load from memory, gray, dither, save to memory, and check that what was
// saved is a valid two-level picture; then the same bytes streamed through the module's chain
// of stages, in bands of a few rows (on threads for some inputs), must give the same outcome
// and the same bytes. Built with libFuzzer (clang -fsanitize=fuzzer), or with
// TBD_FUZZ_REPLAY_MAIN as a plain program that replays files and folders of inputs.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BMPImage.h"
#include "BmpCodec.h"
#include "BmpReader.h"
#include "Chain.h"
#include "DitherJob.h"
#include "Pipeline.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The module's job as the streamed chain, into memory: true with its bytes, or false.
bool Streamed(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    tbd::CMemorySource src(data, size);
    tbd::CBmpReader reader;
    if (!reader.Open(src, tbd::SLimits(), false).ok()) return false;
    tbd::SOutputForm form;
    form.width = reader.Info().width;
    form.height = reader.Info().height;
    form.depth = 8;
    form.rowsBottomUp = reader.Info().bottomUp;
    form.source = &reader.Info();
    tbd::SFlow flow;
    flow.bandRows = size == 0 ? 1 : 1 + data[size - 1] % 5;
    // threads for some short pictures (a tall one in bands this small would hand over a band
    // for every few rows)
    flow.threaded = size > 1 && data[size - 2] % 4 == 0 && form.height <= 256;
    tbd::SChainPlan chain;
    chain.flow = &flow;
    tbd::CVectorSink sink(out);
    return tbd::RunChain(reader, chain, form, tbd::OpenBmpWriter, sink).ok();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out, streamed;
    const bool streamedOk = Streamed(data, size, streamed);
    {
        tbd::CBMPImage img;
        if (!img.LoadFromMemory(data, size)) {
            Check(!img.IsLoaded() && *img.GetLastStatus().reason != '\0', "a refusal leaves the record empty, with a reason");
            Check(!streamedOk, "what the whole load refuses, the stream refuses");
            return 0;
        }
        if (!tbd::DitherImage(img).ok() || !img.SaveToMemory(out)) return 0;  // out of memory only
    }
    Check(streamedOk && streamed == out, "the streamed chain gives the bytes of the picture held whole");
    tbd::CBMPImage back;
    Check(back.LoadFromMemory(out.data(), out.size()) == 1, "the output loads again");
    Check(back.m_nColors == 256 && back.m_infoHeader.biBitCount == 8, "the output is 8-bit with 256 entries");
    const uint64_t n = back.PixelCount();
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
        Check(back.m_pPixels[i] == 0 || back.m_pPixels[i] == 255, "pixels are 0 or 255");
    return 0;
}

#ifdef TBD_FUZZ_REPLAY_MAIN
#include "ReplayMain.inc"
#endif
