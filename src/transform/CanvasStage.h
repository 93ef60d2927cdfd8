// The canvas stage: its input placed at (x, y) on a canvas of width x height filled with one
// colour (contain's padding, none's border). The input must lie within the canvas. Rows of
// padding above the picture go out with its first band, those below on Close().
#pragma once

#include <cstdint>

#include "Buffer.h"
#include "StageRows.h"

namespace tbd {

class CCanvasStage final : public CTransformStage {
public:
    // `fill`: the padding's bytes, one (gray) or three (red, green, blue) in the input's layout.
    static CStatus Create(const SRowFormat& input, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                          const uint8_t fill[3], CRowSink& sink, std::unique_ptr<CCanvasStage>& out);

    SRowFormat Output() const override { return m_output; }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;

private:
    CCanvasStage(const SRowFormat& input, uint32_t width, uint32_t height, uint32_t x, uint32_t y, CRowSink& sink);
    CStatus PadRows(uint32_t count);

    SRowFormat m_input, m_output;
    uint32_t m_x, m_y;
    CRowSink& m_sink;
    ByteBuffer m_band;  // kStageBandRows canvas rows, the padding written once
    uint32_t m_rowsIn = 0, m_rowsOut = 0;
};

}  // namespace tbd
