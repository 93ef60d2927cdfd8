#include "NormalizeStage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>


namespace tbd {

constexpr double kLeastAutoGamma = 0.6, kMostAutoGamma = 1.8;  // no wild swings for odd pictures

double NormalizeTable(const uint64_t histogram[256], uint64_t total, uint8_t table[256], bool autoGamma,
                      int stretch[2]) {
    // at least 0.5 % of the samples: ceil(total / 200)
    const uint64_t need = (total + 199) / 200;
    int lo = 0, hi = 255;
    uint64_t sum = 0;
    for (lo = 0; lo < 255; ++lo)
        if ((sum += histogram[lo]) >= need) break;
    sum = 0;
    for (hi = 255; hi > 0; --hi)
        if ((sum += histogram[hi]) >= need) break;
    if (stretch != nullptr) {
        stretch[0] = hi <= lo ? 0 : lo;
        stretch[1] = hi <= lo ? 255 : hi;
    }
    for (int v = 0; v < 256; ++v) {
        if (hi <= lo) {
            table[v] = static_cast<uint8_t>(v);
            continue;
        }
        const double s = std::floor(255.0 * (v - lo) / (hi - lo) + 0.5);
        table[v] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, s)));
    }
    if (!autoGamma || total == 0) return 1;
    // the median after the stretch
    uint64_t below = 0;
    int median = 0;
    for (; median < 255; ++median)
        if ((below += histogram[median]) * 2 >= total) break;
    const double m = table[median] / 255.0, mid = 118 / 255.0;
    double g = m <= 0 || m >= 1 ? 1 : std::log(m) / std::log(mid);
    g = std::min(kMostAutoGamma, std::max(kLeastAutoGamma, g));
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(std::floor(255.0 * std::pow(table[v] / 255.0, 1 / g) + 0.5));
    return g;
}

CStatus CNormalizeStage::Create(const SRowFormat& input, CRowSink& sink, std::unique_ptr<CNormalizeStage>& out,
                                bool autoGamma, CWarnings* notes) {
    std::unique_ptr<CNormalizeStage> stage(new (std::nothrow) CNormalizeStage(input, sink));
    if (!stage) return CStatus::Fail(EStatus::OutOfMemory, "out of memory");
    stage->m_autoGamma = autoGamma;
    stage->m_notes = notes;
    CStatus st = AllocateRows(input, input.height, stage->m_picture);
    if (!st.ok()) return st;
    out = std::move(stage);
    return CStatus::Success();
}

CStatus CNormalizeStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    CStatus st = CheckBand(m_format, m_rowsIn, count);
    if (!st.ok()) return st;
    const size_t rowBytes = m_format.RowBytes();
    for (uint32_t r = 0; r < count; ++r, ++m_rowsIn) {
        const uint8_t* in = RowAt(rows, stride, r);
        std::memcpy(m_picture.get() + rowBytes * m_rowsIn, in, rowBytes);
        for (size_t i = 0; i < rowBytes; ++i) ++m_histogram[in[i]];
    }
    return CStatus::Success();
}

CStatus CNormalizeStage::Close() {
    CStatus st = CheckComplete(m_format, m_rowsIn);
    if (!st.ok()) return st;
    uint8_t table[256];
    const size_t rowBytes = m_format.RowBytes();
    const uint64_t n = uint64_t{rowBytes} * m_format.height;
    int stretch[2];
    const double gamma = NormalizeTable(m_histogram, n, table, m_autoGamma, stretch);
    if (m_autoGamma && m_notes != nullptr) {
        char line[128];
        std::snprintf(line, sizeof line, "tone auto: levels %d to %d stretched to 0 to 255, gamma %.2f", stretch[0],
                      stretch[1], gamma);
        m_notes->Note(line);
    }
    uint8_t* p = m_picture.get();
    for (uint64_t i = 0; i < n; ++i) p[i] = table[p[i]];
    // in bands, so that the next stage sees the same rows as from any other stage
    for (uint32_t y = 0; y < m_format.height; y += kStageBandRows) {
        st = m_sink.Put(p + rowBytes * y, m_format.Stride(), std::min(kStageBandRows, m_format.height - y));
        if (!st.ok()) return st;
    }
    return m_sink.Close();
}

}  // namespace tbd
