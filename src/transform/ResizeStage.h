// The resize stage: a region of its input, in fractional pixels, resampled onto width x height
// in linear light (the sRGB-coded samples decoded to light, filtered, coded again), gray or
// colour, by the filter chosen (Lanczos-3 by default).
//
// Context: it holds a bounded window, never the picture. Input rows go through the horizontal
// pass in chunks of 16 (128 for the box filter) and wait, narrowed to the output width, until the rows of the next
// strip of 32 output rows and the filter's reach around them (3 source rows x the reduction
// for Lanczos) are there; the strip is then filtered vertically and handed on. The chunks and
// strips are fixed by the geometry, not by the bands the stage is fed, so the output is the
// same for any banding. Rows and columns beyond the region's reach are skipped unread.
//
// So that its memory follows the output and not the source's height, a reduction whose window
// would pass 64 MiB first averages each run of whole source rows (in light, on the narrower
// side of the horizontal pass) down to twice the output's rows or a little more, the factor
// of two or more left to the filter, as for a picture decoded at a fraction of its size; the
// widest outputs take strips of fewer rows. What it holds is asked of the stages' memory
// before it is taken.
#pragma once

#include <cstdint>
#include <memory>

#include "Buffer.h"
#include "Geometry.h"
#include "StageRows.h"
#include "Resampler.h"

namespace tbd {

class CResizeStage final : public CTransformStage {
public:
    // `source` lies within the input; width and height are at least 1.
    static CStatus Create(const SRowFormat& input, const SRegion& source, uint32_t width, uint32_t height,
                          EFilter filter, CRowSink& sink, std::unique_ptr<CResizeStage>& out,
                          CStageMemory* memory = nullptr);

    SRowFormat Output() const override { return m_output; }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;

    // What the stage holds, for a memory budget.
    uint64_t BufferBytes() const { return m_bufferBytes; }

private:
    CResizeStage(const SRowFormat& input, const SRegion& source, uint32_t width, uint32_t height, CRowSink& sink);
    CStatus Setup(EFilter filter, CStageMemory* memory);
    CStatus FlushChunk(bool last);
    CStatus AverageChunk(bool last);
    CStatus MakeRoom(uint32_t rows);
    CStatus RunStrips();
    void StripRows(uint32_t strip, uint32_t& lo, uint32_t& hi) const;

    SRowFormat m_input, m_output;
    SRegion m_source;
    CRowSink& m_sink;
    unsigned m_planes;
    std::unique_ptr<IResampler> m_resampler;
    double m_scaleY = 1, m_reachY = 0;  // in the window's rows
    double m_topY = 0;                   // the region's top in the window's rows, from m_rowLo
    uint32_t m_group = 1;                // source rows averaged into each window row
    bool m_averageFirst = false;         // before the horizontal pass: an input narrower than the output
    uint32_t m_groupFill = 0;            // source rows in the row being averaged
    uint32_t m_windowRows = 0;           // that the rows read make
    uint32_t m_colLo = 0, m_colHi = 0;  // the input columns read
    uint32_t m_rowLo = 0, m_rowHi = 0;  // the input rows read
    uint32_t m_rowsIn = 0;              // input rows fed so far

    // the horizontal pass: up to m_chunkRows rows of linear light, columns m_colLo to m_colHi
    ByteBuffer m_chunkMemory;
    SFloatPlanes m_chunk;
    uint32_t m_chunkRows = 16, m_chunkFill = 0;
    // its results, input rows m_winStart to m_winEnd (counted from m_rowLo), output-wide
    ByteBuffer m_windowMemory;
    SFloatPlanes m_window;
    uint32_t m_windowCapacity = 0, m_winStart = 0, m_winEnd = 0;
    // the vertical pass's strip, and the strip coded as 8-bit rows
    ByteBuffer m_stripMemory, m_outRows;
    SFloatPlanes m_strip;
    uint32_t m_stripRows = 32, m_strips = 0, m_nextStrip = 0;
    // the horizontal pass's rows, where they are averaged before the window takes them
    ByteBuffer m_stagedMemory;
    SFloatPlanes m_staged;
    uint64_t m_bufferBytes = 0;
};

}  // namespace tbd
