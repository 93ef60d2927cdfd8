// Fuzz target for one picture reader, through the engine's memory call. TBD_FUZZ_FORMAT names
// the reader by its key in the format table ("png"); inputs that the table does not take for
// that format are passed over, so that the fuzzer stays in that reader. A success must be a BMP
// that loads again with pixels of 0 and 255 only, a failure must carry a reason; the sanitizers
// watch the rest. Built with libFuzzer, or with TBD_FUZZ_REPLAY_MAIN as a plain program that
// replays files and folders. With TBD_FUZZ_SHIPPED_LIMITS the fuzzing build's small default
// pixel limit is put back to the shipped one, so that the run's time and memory limits judge
// the shipped limits; the reading is then what is fuzzed, and the fastest method runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzChecks.h"
#include "Limits.h"
#include "bmpdither.h"

namespace {

using fuzzchecks::Check;

const int kFormat = bmpdither_format_from_name(TBD_FUZZ_FORMAT);

}  // namespace

#include "ShippedLimits.inc"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(kFormat > 0, "the format table knows " TBD_FUZZ_FORMAT);
    if (bmpdither_format_of(data, size) != kFormat) return 0;
    bmpdither_options o;
    bmpdither_options_init(&o);
    o.threads = 1;
    // the first byte past the signature picks a method and depth, so that both paths run
    if (size > 9 && !kShippedLimits) {
        o.method = data[9] % bmpdither_method_count();
        o.depth = data[9] & 0x80 ? 1 : 8;
        o.gray = (data[9] >> 5) & 3;
    }
    // and the next picks gray levels or a palette, written as a 4-bit indexed BMP
    static const char* const kPalettes[] = {nullptr, "gray4", "acep7", "bwr"};
    uint8_t colours[768], measured[768];
    const char* colourList = size > 10 && !kShippedLimits ? kPalettes[data[10] & 3] : nullptr;
    if (colourList != nullptr) {
        Check(bmpdither_parse_colours(colourList, colours, measured, &o.colour_count, nullptr) == BMPDITHER_OK, "a preset parses");
        o.colours = colours;
        o.measured_colours = measured;
        o.depth = 0;
        if (o.method == BMPDITHER_METHOD_MODULE) o.method = BMPDITHER_METHOD_BAYER8;  // the module's is black and white
    }
    void* out = nullptr;
    size_t outSize = 0;
    bmpdither_error e;
    const int rc = bmpdither_memory(data, size, &o, &out, &outSize, &e);
    if (rc != BMPDITHER_OK) {
        Check(out == nullptr && outSize == 0 && e.reason[0] != '\0', "a refusal has no output and a reason");
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(out);
    const int depth = colourList != nullptr ? 4 : o.depth == 0 ? 8 : o.depth;  // BMP's own, or the fewest of its palette depths
    Check(outSize > 30 && (bytes[28] | bytes[29] << 8) == depth, "the output has the depth asked for");
    tbd::CBMPImage back;
    if (colourList != nullptr) {
        Check(back.LoadFromMemory(bytes, outSize) == 1, "the output loads again");
        Check((bytes[46] | bytes[47] << 8) == static_cast<int>(o.colour_count), "exactly the palette's colours");
        const uint64_t n = back.PixelCount();
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) Check(back.m_pPixels[i] < o.colour_count, "indices in the palette");
    } else {
        fuzzchecks::CheckTwoLevelBmp(bytes, outSize, depth, back);
    }
    bmpdither_free(out);
    return 0;
}

#ifdef TBD_FUZZ_REPLAY_MAIN
#include "ReplayMain.inc"
#endif
