// The halftone as a stage: gray rows in, rows of output levels (0 black, 255 white, or the
// codes the method writes) out, through one picture's halftoner.
#pragma once

#include <memory>

#include "Buffer.h"
#include "Methods.h"
#include "RowSink.h"

namespace tbd {

class CHalftoneStage final : public CRowSink {
public:
    // Bands of any height; `maxRows` is the height its buffer holds.
    CStatus Start(const SHalftone& how, uint32_t width, uint32_t height, uint32_t maxRows, CRowSink& next);
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override { return m_next->Close(); }

private:
    CRowSink* m_next = nullptr;
    std::unique_ptr<CHalftoner> m_halftoner;
    uint32_t m_width = 0, m_maxRows = 1;
    ByteBuffer m_rows;
};

}  // namespace tbd
