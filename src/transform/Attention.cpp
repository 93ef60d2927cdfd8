#include "Attention.h"

#include <algorithm>
#include <cmath>

namespace tbd {
namespace {

double Linear(double v) {
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double LabF(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }

// CIELAB (D65) of an sRGB colour.
void Lab(const double* rgb, double& L, double& a, double& b) {
    const double r = Linear(rgb[0]), g = Linear(rgb[1]), bl = Linear(rgb[2]);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883;
    const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
    L = 116 * fy - 16, a = 500 * (fx - fy), b = 200 * (fy - fz);
}

// How near a colour is to a skin tone (1 at the middle of the range, 0 far off): lightness
// 30 to 90 with a warm hue and some chroma, as faces of every complexion are.
double Skin(double L, double a, double b) {
    if (L < 30 || L > 90 || a <= 0 || b <= 0) return 0;
    const double hue = std::atan2(b, a) * 180 / 3.14159265358979;  // about 30 to 70 degrees
    const double chroma = std::hypot(a, b);
    const double dh = (hue - 50) / 25, dc = (chroma - 30) / 20;
    const double d = dh * dh + dc * dc;
    return d >= 1 ? 0 : 1 - d;
}

// A box blur of radius r along rows then columns, twice: near a Gaussian.
void Blur(std::vector<double>& v, uint32_t w, uint32_t h, uint32_t r) {
    std::vector<double> tmp(v.size());
    for (int pass = 0; pass < 4; ++pass) {
        const bool rows = pass % 2 == 0;
        const uint32_t n = rows ? w : h, lines = rows ? h : w;
        for (uint32_t l = 0; l < lines; ++l) {
            auto at = [&](uint32_t i) -> double& { return rows ? v[size_t{l} * w + i] : v[size_t{i} * w + l]; };
            double sum = 0;
            uint32_t count = 0;
            for (uint32_t i = 0; i < std::min(n, r + 1); ++i) sum += at(i), ++count;
            for (uint32_t i = 0; i < n; ++i) {
                (rows ? tmp[size_t{l} * w + i] : tmp[size_t{i} * w + l]) = sum / count;
                if (i + r + 1 < n) sum += at(i + r + 1), ++count;
                if (i >= r) sum -= at(i - r), --count;
            }
        }
        v.swap(tmp);
    }
}

}  // namespace

void CAttention::Start(uint32_t width, uint32_t height) {
    m_width = width, m_height = height, m_row = 0;
    const uint32_t side = std::max(width, height);
    m_step = std::max<uint32_t>(1, (side + kMaxSide - 1) / kMaxSide);
    m_w = (width + m_step - 1) / m_step, m_h = (height + m_step - 1) / m_step;
    m_sum.assign(size_t{m_w} * m_h * 3, 0.0);
    m_count.assign(size_t{m_w} * m_h, 0);
}

void CAttention::AddRow(const uint8_t* rgb) {
    if (m_row >= m_height) return;
    const size_t y = m_row++ / m_step;
    for (uint32_t x = 0; x < m_width; ++x) {
        const size_t cell = y * m_w + x / m_step;
        for (size_t c = 0; c < 3; ++c) m_sum[cell * 3 + c] += rgb[size_t{x} * 3 + c];
        ++m_count[cell];
    }
}

void CAttention::Centre(double& cx, double& cy) const {
    cx = cy = 0.5;
    if (m_w == 0 || m_h == 0) return;
    const size_t n = size_t{m_w} * m_h;
    std::vector<double> L(n), score(n);
    for (size_t i = 0; i < n; ++i) {
        double rgb[3];
        for (size_t c = 0; c < 3; ++c) rgb[c] = m_count[i] != 0 ? m_sum[i * 3 + c] / m_count[i] : 0;
        double a = 0, b = 0;
        Lab(rgb, L[i], a, b);
        // saturation and skin, in units of lightness steps
        score[i] = 0.5 * std::hypot(a, b) + 40 * Skin(L[i], a, b);
    }
    for (uint32_t y = 0; y < m_h; ++y)
        for (uint32_t x = 0; x < m_w; ++x) {
            const size_t i = size_t{y} * m_w + x;
            double lap = 4 * L[i];
            lap -= x > 0 ? L[i - 1] : L[i];
            lap -= x + 1 < m_w ? L[i + 1] : L[i];
            lap -= y > 0 ? L[i - m_w] : L[i];
            lap -= y + 1 < m_h ? L[i + m_w] : L[i];
            score[i] += 2 * std::fabs(lap);
        }
    Blur(score, m_w, m_h, std::max<uint32_t>(1, std::max(m_w, m_h) / 16));
    const size_t best = static_cast<size_t>(std::max_element(score.begin(), score.end()) - score.begin());
    cx = (static_cast<double>(best % m_w) + 0.5) / m_w;
    cy = (static_cast<double>(best / m_w) + 0.5) / m_h;
}

}  // namespace tbd
