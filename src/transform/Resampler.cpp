/*
 * Turns filter names into EFilter values and back, and picks the library that carries out a
 * filter. The build flags decide what is there: box goes to the stb factory and the other three to
 * the zimg one. ResamplerBuiltIn and MakeResampler branch on the same flags and must change
 * together.
 */
#include "Resampler.h"

#include <cstring>

namespace tbd {

#if defined(TBD_HAVE_ZIMG)
CStatus MakeZimgResampler(EFilter filter, unsigned planes, std::unique_ptr<IResampler>& out);
#endif
#if defined(TBD_HAVE_STB_RESIZE)
CStatus MakeStbBoxResampler(unsigned planes, std::unique_ptr<IResampler>& out);
#endif

namespace {
// Indexed by EFilter's value, so the order must match the enum: "box" at index 2 is EFilter::Box.
constexpr const char* kFilterNames[] = {"lanczos", "mitchell", "box", "nearest"};
}

const char* ParseFilter(const char* text, EFilter& out) {
    // A null text skips the loop and gets the reason; on failure out keeps its old value.
    for (int i = 0; text && i < 4; ++i)
        if (std::strcmp(text, kFilterNames[i]) == 0) {
            out = static_cast<EFilter>(i);
            return nullptr;
        }
    return "a filter is lanczos, mitchell, box or nearest";
}

const char* FilterName(EFilter filter) { return kFilterNames[static_cast<int>(filter)]; }

bool ResamplerBuiltIn(EFilter filter) {
#if defined(TBD_HAVE_STB_RESIZE)
    if (filter == EFilter::Box) return true;
#endif
#if defined(TBD_HAVE_ZIMG)
    if (filter != EFilter::Box) return true;
#endif
    (void)filter;
    return false;
}

CStatus MakeResampler(EFilter filter, unsigned planes, std::unique_ptr<IResampler>& out) {
    if (planes != 1 && planes != 3) return CStatus::Fail(EStatus::Internal, "a resampler takes one or three planes");
#if defined(TBD_HAVE_STB_RESIZE)
    if (filter == EFilter::Box) return MakeStbBoxResampler(planes, out);
#endif
#if defined(TBD_HAVE_ZIMG)
    if (filter != EFilter::Box) return MakeZimgResampler(filter, planes, out);
#endif
    (void)out;
    // Reached when the library for this filter was not compiled in.
    return CStatus::Fail(EStatus::Unsupported, filter == EFilter::Box
                                                   ? "resizing with the box filter is not built in (stb_image_resize missing)"
                                                   : "resizing is not built in (the zimg library was missing)");
}

}  // namespace tbd
