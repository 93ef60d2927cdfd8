// Fuzz target for the picture stages through the engine's memory call: the input's first 16
// bytes choose the options (a size, fit, gravity, filter, crop, rotation and tone, now and then
// out of their ranges), the rest is the picture: as it is when it is a picture the engine reads
// (a small PNG or JPEG from the seeds, for the decoding at a fraction of the size), else a PGM
// made of its bytes. A success must be a BMP of the size the options make, with pixels of 0 and
// 255 only; a failure must carry a reason. Built as fuzz_replay_stages too, to replay files.
// Built again with the shipped limits (fuzz_stages_shipped, as the readers' _shipped targets):
// sides then reach past 2^20 pixels, so that the sizes the stages make are judged against the
// pixel limit and what they hold against the memory budget, as a user's jobs are; a success
// is within the limit, a size refused says so.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzChecks.h"
#include "Limits.h"
#include "bmpdither.h"

using fuzzchecks::Check;

#include "ShippedLimits.inc"

namespace {

// A side of up to 96 pixels, or with the shipped limits up to 96 x 2^14 (past 2^20 now and then).
uint32_t Side(uint8_t a, uint8_t b) {
    return kShippedLimits ? static_cast<uint32_t>(a % 97) << (b % 15) : a % 97u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    const uint8_t* c = data;
    bmpdither_options o;
    bmpdither_options_init(&o);
    o.threads = 1;
    o.depth = 8;
    o.method = c[0] % bmpdither_method_count();
    if (c[1] & 1) o.resize_width = Side(c[2], c[12]);
    if (c[1] & 2) o.resize_height = Side(c[3], c[13]);
    o.fit = c[4] % 6;        // 5: not a fit
    o.gravity = c[5] % 10;   // 9: not a gravity
    o.filter = c[6] % 4;
    if (c[1] & 4) o.crop_x = c[7] % 40, o.crop_y = c[8] % 40, o.crop_width = c[9] % 50, o.crop_height = c[10] % 50;
    o.rotate = (c[1] & 8) ? 90 * (c[11] % 4) : c[11] == 255 ? 45 : 0;
    if (c[1] & 16) o.gamma = 0.05 + c[12] / 16.0, o.brightness = c[13] - 128.0, o.contrast = (c[14] - 128) * 0.9;
    if (c[1] & 32) o.normalize = 1, o.sharpen = (c[15] % 12) * 0.9, o.dot_gain = c[15] % 27;
    if (c[1] & 64) o.pad = BMPDITHER_PAD_RGB(c[13], c[14], c[15]);
    data += 16, size -= 16;
    std::vector<uint8_t> picture;
    if (bmpdither_format_of(data, size) > 0) {
        picture.assign(data, data + size);
    } else {
        if (size < 3) return 0;
        const unsigned w = data[0] % 48 + 1, h = data[1] % 48 + 1;
        const std::string head = "P5 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
        picture.assign(head.begin(), head.end());
        for (unsigned i = 0; i < w * h; ++i) picture.push_back(data[2 + i % (size - 2)]);
    }
    void* out = nullptr;
    size_t outSize = 0;
    bmpdither_error e;
    const int rc = bmpdither_memory(picture.data(), picture.size(), &o, &out, &outSize, &e);
    if (rc != BMPDITHER_OK) {
        Check(out == nullptr && outSize == 0 && e.reason[0] != '\0', "a refusal has no output and a reason");
        Check(rc != BMPDITHER_E_OUT_OF_MEMORY || !kShippedLimits, "the budget, not the system, refuses memory");
        return 0;
    }
    tbd::CBMPImage back;
    fuzzchecks::CheckTwoLevelBmp(out, outSize, o.depth, back);
    Check(uint64_t(back.m_nWidth) * uint64_t(back.m_nHeight) <= tbd::DefaultStreamedPixels(), "within the pixel limit");
    const bool sized = o.resize_width != 0 || o.resize_height != 0;
    if (sized && o.fit != BMPDITHER_FIT_NONE && o.resize_width != 0 && o.resize_height != 0) {
        const bool sideways = o.rotate == 90 || o.rotate == 270;
        Check(static_cast<uint32_t>(back.m_nWidth) == (sideways ? o.resize_height : o.resize_width), "the width asked for");
    }
    bmpdither_free(out);
    return 0;
}

#ifdef TBD_FUZZ_REPLAY_MAIN
#include "ReplayMain.inc"
#endif
