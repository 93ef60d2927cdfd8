// The crop stage: the whole-pixel rectangle (x, y, width, height) of its input, which must lie
// within it, rows passed on as they come (no copy: the sink sees the input's own bytes).
#pragma once

#include <cstdint>

#include "StageRows.h"

namespace tbd {

class CCropStage final : public CTransformStage {
public:
    CCropStage(const SRowFormat& input, uint32_t x, uint32_t y, uint32_t width, uint32_t height, CRowSink& sink);
    // Whether the rectangle lies within the input and is not empty.
    static bool Fits(const SRowFormat& input, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

    SRowFormat Output() const override { return m_output; }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;

private:
    SRowFormat m_input, m_output;
    uint32_t m_x, m_y;
    CRowSink& m_sink;
    uint32_t m_rowsIn = 0;
};

}  // namespace tbd
