// Where a picture's subject is, for --gravity attention: the point of most interest, scored as
// libvips's attention crop scores it, on a small copy of the picture (at most 256 pixels a
// side, each the mean of the block of pixels it covers): edges (the Laplacian of CIELAB
// lightness), saturation (CIELAB chroma) and skin tones, summed, blurred, and the strongest
// place taken. A cover fit's window is then centred on it, as far as the picture allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tbd {

class CAttention {
public:
    static constexpr uint32_t kMaxSide = 256;

    // A picture of width x height pixels, whose rows of red, green and blue bytes follow.
    void Start(uint32_t width, uint32_t height);
    void AddRow(const uint8_t* rgb);
    // The point of most interest, as fractions (0 to 1) of the picture's width and height.
    void Centre(double& x, double& y) const;

private:
    uint32_t m_width = 0, m_height = 0, m_step = 1, m_w = 0, m_h = 0, m_row = 0;
    std::vector<double> m_sum;  // m_w x m_h x 3 sums of sRGB values
    std::vector<uint32_t> m_count;
};

}  // namespace tbd
