// The resampling libraries behind the resize stage, one axis at a time on planes of linear
// light (float). zimg does lanczos, mitchell and nearest; it has no box filter, which
// stb_image_resize's area filter provides. bench/resamplers measured them and the other
// candidates; docs/performance.md has the figures and the reasons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Status.h"

namespace tbd {

enum class EFilter { Lanczos, Mitchell, Box, Nearest };

constexpr size_t kFilterCount = 4;
const char* ParseFilter(const char* text, EFilter& out);  // null, or the reason
const char* FilterName(EFilter filter);

// Planes of floats, `stride` bytes apart, rows and planes aligned to 64 bytes.
struct SFloatPlanes {
    float* plane[3] = {};
    ptrdiff_t stride = 0;
    unsigned count = 0;

    float* Row(unsigned p, size_t y) const {
        return reinterpret_cast<float*>(reinterpret_cast<char*>(plane[p]) + stride * static_cast<ptrdiff_t>(y));
    }
};

class IResampler {
public:
    virtual ~IResampler() = default;
    // How far, in source pixels at 1:1, the filter reaches from a pixel's centre; the stage
    // multiplies it by the reduction factor and keeps that many rows of context.
    virtual double Reach() const = 0;
    // How many input rows the stage gives each horizontal pass: more for a library with a large
    // fixed cost a call.
    virtual uint32_t ChunkRows() const { return 16; }
    // Each of `rows` rows: the span [left, left + width) of its inWidth pixels onto outWidth.
    virtual CStatus Horizontal(const SFloatPlanes& in, uint32_t inWidth, double left, double width, uint32_t rows,
                               const SFloatPlanes& out, uint32_t outWidth) = 0;
    // Each of `width` columns: the span [top, top + height) of its inRows rows onto outRows.
    virtual CStatus Vertical(const SFloatPlanes& in, uint32_t inRows, double top, double height, uint32_t width,
                             const SFloatPlanes& out, uint32_t outRows) = 0;
};

// Whether the build has a library for the filter.
bool ResamplerBuiltIn(EFilter filter);
// A resampler for planes of `planes` channels; Unsupported when the build has no library for it.
CStatus MakeResampler(EFilter filter, unsigned planes, std::unique_ptr<IResampler>& out);

}  // namespace tbd
