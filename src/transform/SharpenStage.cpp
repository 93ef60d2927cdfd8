#include "SharpenStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "KeptText.h"

namespace tbd {

const char* CheckSharpenAmount(double amount) {
    if (amount >= kMinSharpen && amount <= kMaxSharpen) return nullptr;
    return KeptText("the sharpening amount is from " + LimitText(kMinSharpen) + " to " + LimitText(kMaxSharpen));
}

CSharpenStage::CSharpenStage(const SRowFormat& format, double amount, CRowSink& sink)
    : m_format(format), m_amount(amount), m_sink(sink) {
    double sum = 0, w[kSlots];
    for (int i = -kSharpenReach; i <= kSharpenReach; ++i)
        sum += w[i + kSharpenReach] = std::exp(-(i * i) / (2 * kSharpenSigma * kSharpenSigma));
    for (uint32_t i = 0; i < kSlots; ++i) m_weights[i] = static_cast<float>(w[i] / sum);
}

CStatus CSharpenStage::Create(const SRowFormat& input, double amount, CRowSink& sink,
                              std::unique_ptr<CSharpenStage>& out, CStageMemory* memory) {
    if (CheckSharpenAmount(amount)) return CStatus::Fail(EStatus::Internal, CheckSharpenAmount(amount));
    std::unique_ptr<CSharpenStage> stage(new (std::nothrow) CSharpenStage(input, amount, sink));
    if (!stage) return CStatus::Fail(EStatus::OutOfMemory, "out of memory");
    CStatus st = AllocateRows(input, kSlots, stage->m_rows, memory, "the sharpening's rows");
    if (st.ok()) st = AllocateRows(input, uint64_t{kSlots} * sizeof(float), stage->m_blur, memory, "the sharpening's rows");
    if (st.ok()) st = AllocateRows(input, kStageBandRows, stage->m_band, memory, "the sharpening's rows");
    if (!st.ok()) return st;
    out = std::move(stage);
    return CStatus::Success();
}

void CSharpenStage::BlurRow(const uint8_t* in, float* out) const {
    const unsigned c = BytesPerPixel(m_format.layout);
    const int64_t w = m_format.width;
    for (int64_t x = 0; x < w; ++x)
        for (unsigned k = 0; k < c; ++k) {
            float s = 0;
            for (int i = -kSharpenReach; i <= kSharpenReach; ++i) {
                const int64_t sx = std::min(w - 1, std::max<int64_t>(0, x + i));
                s += m_weights[i + kSharpenReach] * in[sx * c + k];
            }
            out[x * c + k] = s;
        }
}

CStatus CSharpenStage::Emit(uint32_t y) {
    const size_t rowBytes = m_format.RowBytes();
    const int64_t last = int64_t{m_format.height} - 1;
    const float* blur[kSlots];
    for (int i = -kSharpenReach; i <= kSharpenReach; ++i) {
        const int64_t sy = std::min(last, std::max<int64_t>(0, int64_t{y} + i));
        blur[i + kSharpenReach] = BufferAs<float>(m_blur) + (static_cast<size_t>(sy) % kSlots) * rowBytes;
    }
    const uint8_t* in = m_rows.get() + (y % kSlots) * rowBytes;
    uint8_t* out = m_band.get() + rowBytes * m_bandFill;
    for (size_t i = 0; i < rowBytes; ++i) {
        float b = 0;
        for (uint32_t k = 0; k < kSlots; ++k) b += m_weights[k] * blur[k][i];
        const double v = in[i] + m_amount * (in[i] - b);
        out[i] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::floor(v + 0.5))));
    }
    ++m_rowsOut;
    return ++m_bandFill == kStageBandRows ? FlushBand() : CStatus::Success();
}

CStatus CSharpenStage::FlushBand() {
    if (m_bandFill == 0) return CStatus::Success();
    CStatus st = m_sink.Put(m_band.get(), m_format.Stride(), m_bandFill);
    m_bandFill = 0;
    return st;
}

CStatus CSharpenStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    CStatus st = CheckBand(m_format, m_rowsIn, count);
    if (!st.ok()) return st;
    const size_t rowBytes = m_format.RowBytes();
    for (uint32_t r = 0; r < count; ++r, ++m_rowsIn) {
        const size_t slot = m_rowsIn % kSlots;
        std::memcpy(m_rows.get() + slot * rowBytes, RowAt(rows, stride, r), rowBytes);
        BlurRow(RowAt(rows, stride, r), BufferAs<float>(m_blur) + slot * rowBytes);
        // the row kSharpenReach above this one has all its context now
        if (m_rowsIn >= static_cast<uint32_t>(kSharpenReach)) {
            st = Emit(m_rowsIn - kSharpenReach);
            if (!st.ok()) return st;
        }
    }
    return FlushBand();
}

CStatus CSharpenStage::Close() {
    CStatus st = CheckComplete(m_format, m_rowsIn);
    while (st.ok() && m_rowsOut < m_format.height) st = Emit(m_rowsOut);
    if (st.ok()) st = FlushBand();
    return st.ok() ? m_sink.Close() : st;
}

}  // namespace tbd
