// The one conversion hub: decoded rows of any layout become gray levels (by the tone's rule,
// alpha over the paper, a palette's colours, or for 8-bit BMP pictures the index itself) or
// red-green-blue rows (alpha over the paper, palettes expanded) for the stages after it.
#pragma once

#include <memory>

#include "Buffer.h"
#include "GrayPlane.h"
#include "RowSink.h"
#include "Rows.h"

namespace tbd {

// The conversion of one picture's rows.
class CRowConverter {
public:
    void Start(const SPictureInfo& info, const STone& tone, ERowLayout to);
    // A row of the picture's layout to a row of gray levels (width bytes) or of red, green
    // and blue (3 x width).
    void Convert(const uint8_t* in, uint8_t* out) const;
    // Gray rows whose levels stay as they are: nothing to do.
    bool PassThrough() const { return m_passThrough; }
    uint32_t OutputBytesPerPixel() const { return BytesPerPixel(m_to); }

private:
    ERowLayout m_layout = ERowLayout::Gray;
    ERowLayout m_to = ERowLayout::Gray;
    STone m_tone;
    uint32_t m_width = 0;
    bool m_passThrough = false;
    bool m_useTable = false;  // gray from a table of 256: indices, or levels in linear light
    uint8_t m_table[256] = {};
    SColour m_palette[256] = {};
};

// The conversion as a stage: rows passed on converted, or untouched where nothing changes.
class CConvertStage final : public CRowSink {
public:
    // Rows of `info`'s layout and width, at most `maxRows` a band, to `next`.
    CStatus Start(const SPictureInfo& info, const STone& tone, ERowLayout to, uint32_t maxRows, CRowSink& next);
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override { return m_next->Close(); }

private:
    CRowSink* m_next = nullptr;
    CRowConverter m_converter;
    ByteBuffer m_rows;
    ptrdiff_t m_stride = 0;
};

}  // namespace tbd
