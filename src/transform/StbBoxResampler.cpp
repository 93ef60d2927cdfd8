// The box filter through stb_image_resize (Debian's libstb): each output pixel the mean of the
// source area it covers, partial pixels weighted by their share. (Pillow's BOX counts whole
// pixels whose centres fall inside; the two agree at whole-number ratios.) One plane and one
// axis per call; the other axis is kept 1:1, which the area filter leaves as it is.
#include <stb_image_resize.h>

#include <new>

#include "Resampler.h"

namespace tbd {
namespace {

class CStbBoxResampler final : public IResampler {
public:
    explicit CStbBoxResampler(unsigned planes) : m_planes(planes) {}

    double Reach() const override { return 1; }
    // stb sets up its filters anew in every call, about a millisecond for a 4000-pixel row
    uint32_t ChunkRows() const override { return 128; }

    CStatus Horizontal(const SFloatPlanes& in, uint32_t inWidth, double left, double width, uint32_t rows,
                       const SFloatPlanes& out, uint32_t outWidth) override {
        const float s0 = static_cast<float>(left / inWidth), s1 = static_cast<float>((left + width) / inWidth);
        return Run(in, inWidth, rows, out, outWidth, rows, s0, 0.0f, s1, 1.0f);
    }

    CStatus Vertical(const SFloatPlanes& in, uint32_t inRows, double top, double height, uint32_t width,
                     const SFloatPlanes& out, uint32_t outRows) override {
        const float t0 = static_cast<float>(top / inRows), t1 = static_cast<float>((top + height) / inRows);
        return Run(in, width, inRows, out, width, outRows, 0.0f, t0, 1.0f, t1);
    }

private:
    CStatus Run(const SFloatPlanes& in, uint32_t inW, uint32_t inH, const SFloatPlanes& out, uint32_t outW, uint32_t outH,
                float s0, float t0, float s1, float t1) const {
        for (unsigned p = 0; p < m_planes; ++p)
            if (!stbir_resize_region(in.plane[p], static_cast<int>(inW), static_cast<int>(inH), static_cast<int>(in.stride),
                                     out.plane[p], static_cast<int>(outW), static_cast<int>(outH),
                                     static_cast<int>(out.stride), STBIR_TYPE_FLOAT, 1, STBIR_ALPHA_CHANNEL_NONE, 0,
                                     STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_FILTER_BOX,
                                     STBIR_COLORSPACE_LINEAR, nullptr, s0, t0, s1, t1))
                return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the resampler");
        return CStatus::Success();
    }

    unsigned m_planes;
};

}  // namespace

CStatus MakeStbBoxResampler(unsigned planes, std::unique_ptr<IResampler>& out) {
    out.reset(new (std::nothrow) CStbBoxResampler(planes));
    return out ? CStatus::Success() : CStatus::Fail(EStatus::OutOfMemory, "out of memory");
}

}  // namespace tbd
