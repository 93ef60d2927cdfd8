#include "BmpCodec.h"

#include <new>

#include "BmpMetadata.h"
#include "BmpReader.h"
#include "BmpWriter.h"

namespace tbd {

CStatus OpenBmpRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out) {
    std::unique_ptr<CBmpReader> r(new (std::nothrow) CBmpReader);
    if (!r) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the BMP reader");
    CStatus st = r->Open(src, options.limits, options.paletteColours);
    // The module takes a BMP of no pixels as it always has; the engine refuses a picture
    // without pixels in every format.
    if (st.ok() && (r->Info().width == 0 || r->Info().height == 0))
        return CStatus::Fail(EStatus::BadPicture, "the picture has no pixels (its width or height is 0)");
    if (st.ok()) out = std::move(r);
    return st;
}

void GrayRampPalette(const SPictureInfo& source, RGBQUAD out[256]) {
    const SBmpMetadata* kept = source.bmp && source.bmp->fields.paletteReserved ? source.bmp.get() : nullptr;
    for (size_t k = 0; k < 256; ++k) {
        const uint8_t v = static_cast<uint8_t>(k);
        out[k] = RGBQUAD{v, v, v, kept != nullptr ? kept->reserved[k] : uint8_t{0}};
    }
}

namespace {

class CBmpEnd final : public CRowSink {
public:
    CBmpWriter writer;
    RGBQUAD palette[256];
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override { return writer.Put(rows, stride, count); }
    CStatus Close() override { return writer.Close(); }
    uint8_t* Reserve(uint32_t count, ptrdiff_t& stride) override { return writer.Reserve(count, stride); }
};

}  // namespace

CStatus OpenBmpWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out) {
    std::unique_ptr<CBmpEnd> end(new (std::nothrow) CBmpEnd);
    if (!end) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the BMP writer");
    const SPictureInfo none;
    const SPictureInfo& source = form.source != nullptr ? *form.source : none;
    SBmpOutputForm w;
    w.width = form.width;
    w.height = form.height;
    w.rowsBottomUp = form.rowsBottomUp;
    const SResolution& r = form.resolution;
    const bool known = r.XPerMetre() != 0 && r.YPerMetre() != 0;
    if (source.bmp) {
        w.fields = source.bmp->fields;  // the input's row order and fields, as the module's output keeps them
        w.topDown = source.bmp->fields.topDown;
    } else {
        w.topDown = false;  // bottom-up, as most BMP files are
        w.fields.xPelsPerMeter = static_cast<int32_t>(known ? r.XPerMetre() : 2835);  // 72 dpi when unknown
        w.fields.yPelsPerMeter = static_cast<int32_t>(known ? r.YPerMetre() : 2835);
    }
    if (form.resolutionGiven) {
        // the caller's resolution, or the stages', in place of the input's header values; a
        // scaled one that does not fit the fields is none (0), as in every format
        w.fields.xPelsPerMeter = static_cast<int32_t>(known ? r.XPerMetre() : 0);
        w.fields.yPelsPerMeter = static_cast<int32_t>(known ? r.YPerMetre() : 0);
    }
    if (form.palette != nullptr) {
        // gray levels or colours: indexed, with exactly the palette
        const SDevicePalette& p = *form.palette;
        for (uint32_t k = 0; k < p.count; ++k) end->palette[k] = RGBQUAD{p.native[k].b, p.native[k].g, p.native[k].r, 0};
        w.bitCount = static_cast<uint32_t>(form.depth);
        w.paletteEntries = p.count;
        w.fields.colorsUsed = p.count;
        w.fields.colorsImportant = 0;
    } else if (form.depth == 1) {
        end->palette[0] = RGBQUAD{0, 0, 0, 0};
        end->palette[1] = RGBQUAD{255, 255, 255, 0};
        w.bitCount = 1;
        w.paletteEntries = 2;
        w.fields.colorsUsed = 2;
        w.fields.colorsImportant = 0;
    } else {
        GrayRampPalette(source, end->palette);
        w.bitCount = 8;
        w.paletteEntries = 256;
    }
    w.palette = end->palette;
    CStatus st = end->writer.Start(w, sink);
    if (st.ok()) out = std::move(end);
    return st;
}

}  // namespace tbd
