// The rotate stage: its input turned 90, 180 or 270 degrees clockwise (0 passes rows on).
//
// Context: the whole picture. Any output row of a quarter turn takes a pixel from every input
// row, and the first row of a half turn is the input's last, so the stage keeps the input
// (the picture as fitted, in the pipeline: a device's size, not the photo's) and hands the
// turned rows on at Close().
#pragma once

#include <cstdint>
#include <memory>

#include "Buffer.h"
#include "Geometry.h"
#include "StageRows.h"

namespace tbd {

class CRotateStage final : public CTransformStage {
public:
    // The picture it holds is asked of the memory budget by the chain's builder (HeldBytes);
    // `memory` is asked for its band of turned rows.
    static CStatus Create(const SRowFormat& input, ERotation rotation, CRowSink& sink, std::unique_ptr<CRotateStage>& out,
                          CStageMemory* memory = nullptr);
    static uint64_t HeldBytes(const SRowFormat& input) { return uint64_t{input.RowBytes()} * input.height; }

    SRowFormat Output() const override { return m_output; }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;

private:
    CRotateStage(const SRowFormat& input, ERotation rotation, CRowSink& sink);

    SRowFormat m_input, m_output;
    ERotation m_rotation;
    CRowSink& m_sink;
    ByteBuffer m_picture, m_band;
    uint32_t m_rowsIn = 0;
};

}  // namespace tbd
