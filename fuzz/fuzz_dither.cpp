// Fuzz target: load from memory, gray, dither, save to memory, and check that what was
// saved is a valid two-level picture. Built with libFuzzer (clang -fsanitize=fuzzer), or
// with TBD_FUZZ_REPLAY_MAIN as a plain program that replays files and folders of inputs.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BMPImage.h"
#include "DitherJob.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    {
        tbd::CBMPImage img;
        if (!img.LoadFromMemory(data, size)) {
            Check(!img.IsLoaded() && *img.GetLastStatus().reason != '\0', "a refusal leaves the record empty, with a reason");
            return 0;
        }
        if (!tbd::DitherImage(img).ok() || !img.SaveToMemory(out)) return 0;  // out of memory only
    }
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
