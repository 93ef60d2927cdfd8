/*
 * Reads the orientation and resolution from an Exif block by walking the first directory of the
 * TIFF structure inside it. ReadExif checks the signature and byte order, then decodes each entry
 * through CTiffBytes; what is missing or malformed leaves the result's defaults or stops the walk.
 */
#include "Exif.h"

#include <cstring>

namespace tbd {
namespace {

// The TIFF structure inside the block: offsets count from its first byte.
class CTiffBytes {
public:
    CTiffBytes(const uint8_t* p, size_t n) : m_p(p), m_n(n), m_bLittle(n >= 2 && p[0] == 'I') {}
    // Compares by subtraction so that a huge offset cannot wrap: with 20 bytes, 8 fit at 12 but
    // not at 13. The readers below check nothing themselves, so callers ask this first.
    bool Has(uint64_t at, uint64_t bytes) const { return at <= m_n && bytes <= m_n - at; }
    uint32_t U16(size_t at) const {
        return m_bLittle ? uint32_t{m_p[at]} | uint32_t{m_p[at + 1]} << 8 : uint32_t{m_p[at]} << 8 | m_p[at + 1];
    }
    uint32_t U32(size_t at) const {
        return m_bLittle ? U16(at) | U16(at + 2) << 16 : U16(at) << 16 | U16(at + 2);
    }
    const uint8_t* At(size_t at) const { return m_p + at; }

private:
    const uint8_t* m_p;
    size_t m_n;
    bool m_bLittle;
};

enum EType : uint32_t { kByte = 1, kShort = 3, kLong = 4, kRational = 5, kSByte = 6, kSShort = 8, kSLong = 9, kSRational = 10 };

// One integer of any integer type (signed ones as they are: a negative value fits no tag read
// here), or -1.
int64_t IntegerOf(const CTiffBytes& t, size_t entry) {
    // An entry is 12 bytes: tag at 0, type at 2, count at 4, value at 8. A single integer sits at
    // the start of the value field in either byte order, so a short is read at 8 too.
    if (t.U32(entry + 4) != 1) return -1;
    const size_t v = entry + 8;
    switch (t.U16(entry + 2)) {
        case kByte: return *t.At(v);
        case kSByte: return static_cast<int8_t>(*t.At(v));
        case kShort: return t.U16(v);
        case kSShort: return static_cast<int16_t>(t.U16(v));
        case kLong: return t.U32(v);
        case kSLong: return static_cast<int32_t>(t.U32(v));
        default: return -1;
    }
}

// One (signed) rational, or 0.
double RationalOf(const CTiffBytes& t, size_t entry) {
    const uint32_t type = t.U16(entry + 2);
    if ((type != kRational && type != kSRational) || t.U32(entry + 4) != 1) return 0;
    // A rational takes 8 bytes and cannot fit the 4-byte value field, which holds its offset
    // instead; that offset comes from the file and needs its own check.
    const uint64_t at = t.U32(entry + 8);
    if (!t.Has(at, 8)) return 0;
    const uint32_t num = t.U32(static_cast<size_t>(at)), den = t.U32(static_cast<size_t>(at) + 4);
    if (den == 0) return 0;
    return type == kRational ? static_cast<double>(num) / den
                             : static_cast<double>(static_cast<int32_t>(num)) / static_cast<int32_t>(den);
}

}  // namespace

SExif ReadExif(const uint8_t* p, size_t n) {
    SExif exif;
    // 6 bytes of signature and 8 of TIFF header, so the fixed reads at 2 and 4 below stay inside
    // the block.
    if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return exif;
    const CTiffBytes t(p + 6, n - 6);
    if (!((p[6] == 'I' && p[7] == 'I') || (p[6] == 'M' && p[7] == 'M')) || t.U16(2) != 42) return exif;
    const uint64_t ifd = t.U32(4);
    if (!t.Has(ifd, 2)) return exif;
    const uint32_t entries = t.U16(static_cast<size_t>(ifd));
    double x = 0, y = 0;
    int64_t unit = 2;  // inches unless said
    for (uint32_t i = 0; i < entries; ++i) {
        // Computed in 64 bits so that a large offset does not wrap: with the directory at 8, entry
        // 2 starts at 8 + 2 + 24, or 34.
        const uint64_t e = ifd + 2 + 12 * uint64_t{i};
        // A directory cut short keeps the values already read.
        if (!t.Has(e, 12)) break;
        const size_t at = static_cast<size_t>(e);
        switch (t.U16(at)) {
            case 0x0112: {
                const int64_t v = IntegerOf(t, at);
                if (v >= 1 && v <= 8) exif.orientation = static_cast<int>(v);
                break;
            }
            case 0x011A: x = RationalOf(t, at); break;
            case 0x011B: y = RationalOf(t, at); break;
            case 0x0128: unit = IntegerOf(t, at); break;
            default: break;
        }
    }
    // Combined after the loop, since the unit may come after the values it applies to. Any other
    // unit, or an unreadable one (-1), leaves the resolution unset.
    if (unit == 2 || unit == 3) exif.resolution = SResolution::Of(x, y, unit == 2 ? EResolutionUnit::Inch : EResolutionUnit::Centimetre);
    return exif;
}

}  // namespace tbd
