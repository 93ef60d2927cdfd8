// The curve stage: every sample through one table of 256 entries (a tone curve, or the
// normalize stretch), row by row. No context.
#pragma once

#include <cstdint>

#include "Buffer.h"
#include "StageRows.h"

namespace tbd {

class CCurveStage final : public CTransformStage {
public:
    static CStatus Create(const SRowFormat& input, const uint8_t table[256], CRowSink& sink,
                          std::unique_ptr<CCurveStage>& out);

    SRowFormat Output() const override { return m_format; }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;

private:
    CCurveStage(const SRowFormat& format, CRowSink& sink) : m_format(format), m_sink(sink) {}

    SRowFormat m_format;
    CRowSink& m_sink;
    uint8_t m_table[256] = {};
    ByteBuffer m_band;
    uint32_t m_rowsIn = 0;
};

}  // namespace tbd
