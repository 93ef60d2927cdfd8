/*
 * Loads the stored palette in one read and widens it to 256 defined entries, so that whatever byte
 * a pixel holds as its index finds a colour.
 */
#include "BmpPalette.h"

namespace tbd {

CStatus ReadPalette(CByteSource& src, const SBmpHeader& h, const SPixelFormat& f, SPalette& out) {
    const uint32_t entryBytes = h.paletteEntryBytes;
    uint8_t raw[256 * 4];
    if (!src.ReadAt(h.paletteOffset, raw, size_t{f.paletteEntries} * entryBytes))
        return CStatus::Fail(EStatus::OpenInput, "cannot read the input");
    for (uint32_t i = 0; i < 256; ++i) {
        RGBQUAD& e = out.entries[i];
        if (i >= f.paletteEntries) {
            e = RGBQUAD{};
            continue;
        }
        const uint8_t* p = raw + i * entryBytes;
        e.rgbBlue = p[0];
        e.rgbGreen = p[1];
        e.rgbRed = p[2];
        // Three-byte entries have no fourth byte to read: p[3] would be the next entry's blue.
        e.rgbReserved = entryBytes == 4 ? p[3] : 0;
    }
    out.count = f.paletteEntries;
    return CStatus::Success();
}

}  // namespace tbd
