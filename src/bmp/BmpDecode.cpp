/*
 * Runs header reading, judging, palette reading and pixel decoding in that order, each only while
 * the status is ok, so a failure can leave out partly filled.
 */
#include "BmpDecode.h"

#include "PixelDecode.h"

namespace tbd {

CStatus DecodeBmp(CByteSource& src, const SLimits& limits, SDecodedBmp& out) {
    CStatus st = ReadBmpHeader(src, out.header);
    if (st.ok()) st = JudgeBmpHeader(out.header, limits, out.format);
    if (st.ok()) st = ReadPalette(src, out.header, out.format, out.palette);
    if (st.ok()) st = DecodePixels(src, out.format, out.pixels);
    return st.About(ESubject::Input);
}

bool LooksLikeBmp(const uint8_t* head, size_t n) { return n >= 2 && head[0] == 'B' && head[1] == 'M'; }

}  // namespace tbd
