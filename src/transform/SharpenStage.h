// The sharpen stage: an unsharp mask on the sample values as they are coded, as image tools
// apply it: v' = v + amount (v - blur(v)), rounded and clamped, where blur is a Gaussian of
// sigma 1 pixel (taps out to 3 pixels, normalised, the picture's edge pixels repeated
// beyond it), per channel. amount 1 is the tool's --sharpen without a value.
//
// Context: 3 rows above and below. The stage keeps the last 7 input rows (and their
// horizontal blur); each output row goes out once the input row 3 below it has come, the last
// 3 at Close().
#pragma once

#include <cstdint>
#include <memory>

#include "Buffer.h"
#include "StageRows.h"

namespace tbd {

constexpr double kSharpenSigma = 1.0;
constexpr int kSharpenReach = 3;
constexpr double kMinSharpen = 0, kMaxSharpen = 10;  // the amounts taken

// Null, or the reason the amount is out of its range (0 to 10).
const char* CheckSharpenAmount(double amount);

class CSharpenStage final : public CTransformStage {
public:
    static CStatus Create(const SRowFormat& input, double amount, CRowSink& sink, std::unique_ptr<CSharpenStage>& out,
                          CStageMemory* memory = nullptr);

    SRowFormat Output() const override { return m_format; }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;

private:
    static constexpr uint32_t kSlots = 2 * kSharpenReach + 1;

    CSharpenStage(const SRowFormat& format, double amount, CRowSink& sink);
    void BlurRow(const uint8_t* in, float* out) const;
    CStatus Emit(uint32_t y);
    CStatus FlushBand();

    SRowFormat m_format;
    double m_amount;
    CRowSink& m_sink;
    float m_weights[kSlots] = {};
    ByteBuffer m_rows;   // kSlots input rows, row r in slot r % kSlots
    ByteBuffer m_blur;   // their horizontal blur, floats
    ByteBuffer m_band;   // output rows waiting to go
    uint32_t m_bandFill = 0, m_rowsIn = 0, m_rowsOut = 0;
};

}  // namespace tbd
