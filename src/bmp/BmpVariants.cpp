/*
 * Matches an encoding and bit count against one constant table to find how a picture is decoded,
 * and words the refusal for pairs the table lacks.
 */
#include "BmpVariants.h"

namespace tbd {
namespace {

// Callers get pointers into this table, which stay valid because it lives as long as the program.
// Each pair appears once, since the search stops at the first match.
constexpr SBmpVariant kVariants[] = {
    {EEncoding::Rgb, 1, EDecoder::PackedIndices, true, false},
    {EEncoding::Rgb, 2, EDecoder::PackedIndices, true, false},  // Windows CE
    {EEncoding::Rgb, 4, EDecoder::PackedIndices, true, false},
    {EEncoding::Rgb, 8, EDecoder::ByteIndices, true, false},
    {EEncoding::Rgb, 16, EDecoder::Masked16, false, false},  // 5-5-5 masks
    {EEncoding::Rgb, 24, EDecoder::Bgr24, false, false},
    {EEncoding::Rgb, 32, EDecoder::Masked32, false, false},  // 8-8-8 masks, the top byte unused
    {EEncoding::Bitfields, 16, EDecoder::Masked16, false, false},
    {EEncoding::Bitfields, 32, EDecoder::Masked32, false, false},
    {EEncoding::Rle8, 8, EDecoder::Rle8, true, true},
    {EEncoding::Rle4, 4, EDecoder::Rle4, true, true},
};

}  // namespace

const SBmpVariant* FindBmpVariant(EEncoding encoding, uint32_t bitCount) {
    for (const SBmpVariant& v : kVariants)
        if (v.encoding == encoding && v.bitCount == bitCount) return &v;
    // RLE8 at 4 bits, for example, matches no row and ends here.
    return nullptr;
}

const char* BitCountMismatch(EEncoding encoding) {
    switch (encoding) {
        case EEncoding::Rle8: return "RLE8 needs 8 bits per pixel";
        case EEncoding::Rle4: return "RLE4 needs 4 bits per pixel";
        case EEncoding::Bitfields: return "bitfields need 16 or 32 bits per pixel";
        // Uncompressed pictures allow too many bit counts to list, so they take the general text
        // below.
        case EEncoding::Rgb: break;
    }
    return "impossible bit count";
}

}  // namespace tbd
