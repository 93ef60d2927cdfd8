// The normalize stage: the sample values at the 0.5 % and 99.5 % points of the picture's
// histogram (all channels counted together, so colours keep their balance) stretched to
// black and white, linearly: v' = round(255 (v - lo) / (hi - lo)), clamped. lo is the
// smallest value with at least 0.5 % of the samples at or below it, hi the largest with at
// least 0.5 % at or above it; a picture with hi <= lo is left as it is.
//
// Context: the whole picture, since its last row can move the points. In the pipeline it
// comes after the fit, so it holds the picture at the device's size (800 x 480 colour:
// 1.1 MB), and the rows go on at Close(). (A pipeline that can read its input twice could
// instead count on a first pass and map on the second; the table is the same.)
#pragma once

#include <cstdint>
#include <memory>

#include "Buffer.h"
#include "StageRows.h"
#include "Warnings.h"

namespace tbd {

// The stretch table of a histogram of `total` samples. With `autoGamma`, the stretch is
// followed by out = in^(1/g), g from 0.6 to 1.8 chosen so that the stretched median goes to
// mid-gray (118, L* 50); the gamma is returned (1 without). `stretch`, when given, gets the
// levels that became black and white.
double NormalizeTable(const uint64_t histogram[256], uint64_t total, uint8_t table[256], bool autoGamma = false,
                      int stretch[2] = nullptr);

class CNormalizeStage final : public CTransformStage {
public:
    // The picture it holds is asked of the memory budget by the chain's builder (HeldBytes).
    static CStatus Create(const SRowFormat& input, CRowSink& sink, std::unique_ptr<CNormalizeStage>& out,
                          bool autoGamma = false, CWarnings* notes = nullptr);
    static uint64_t HeldBytes(const SRowFormat& input) { return uint64_t{input.RowBytes()} * input.height; }

    SRowFormat Output() const override { return m_format; }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;

private:
    CNormalizeStage(const SRowFormat& format, CRowSink& sink) : m_format(format), m_sink(sink) {}

    SRowFormat m_format;
    CRowSink& m_sink;
    ByteBuffer m_picture;
    uint64_t m_histogram[256] = {};
    uint32_t m_rowsIn = 0;
    bool m_autoGamma = false;
    CWarnings* m_notes = nullptr;  // with autoGamma: where what it chose is said
};

}  // namespace tbd
