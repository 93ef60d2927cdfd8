// The curve stage: every sample through one table of 256 entries (a tone curve, or the
// normalize stretch), row by row. No context.
#pragma once

#include <cstdint>

#include "Buffer.h"
#include "PixelRows.h"

namespace tbd {

class CCurveStage final : public IRowStage {
public:
    static CStatus Create(const SRowFormat& input, const uint8_t table[256], IRowSink& sink,
                          std::unique_ptr<CCurveStage>& out);

    SRowFormat Output() const override { return m_format; }
    CStatus Rows(const uint8_t* rows, size_t stride, uint32_t count) override;
    CStatus Finish() override { return CheckComplete(m_format, m_rowsIn); }

private:
    CCurveStage(const SRowFormat& format, IRowSink& sink) : m_format(format), m_sink(sink) {}

    SRowFormat m_format;
    IRowSink& m_sink;
    uint8_t m_table[256] = {};
    ByteBuffer m_band;
    uint32_t m_rowsIn = 0;
};

}  // namespace tbd
