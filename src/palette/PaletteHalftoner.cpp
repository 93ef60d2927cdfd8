#include "PaletteHalftoner.h"

#include <new>

#include "ColourDiffusion.h"
#include "PaletteOrdered.h"

namespace tbd {
namespace {

// A kernel whose bands may fail (its search out of memory): the first failure is kept, and
// no band after it is run.
template <class Kernel>
class CColourKernel final : public CHalftoner {
public:
    Kernel kernel;
    CGamutTable gamut;
    void Run(const uint8_t* rgb, ptrdiff_t rgbStride, uint8_t* out, ptrdiff_t outStride, size_t rows) override {
        if (m_outcome.ok()) m_outcome = kernel.Run(rgb, rgbStride, out, outStride, rows);
    }
    CStatus Outcome() const override { return m_outcome; }

private:
    CStatus m_outcome;
};

CStatus Bad(const char* why) { return CStatus::Fail(EStatus::BadOption, why); }

template <class Kernel, class Setup>
CStatus Started(Setup setup, EGamut gamut, size_t width, std::unique_ptr<CHalftoner>& out) {
    std::unique_ptr<CColourKernel<Kernel>> h(new (std::nothrow) CColourKernel<Kernel>);
    if (!h) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the colour halftoning");
    if (gamut == EGamut::Map) {
        try {
            h->gamut.Build(setup.palette->measured, setup.palette->count);
        } catch (const std::bad_alloc&) {
            return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the inks' gamut");
        }
        // inks that span the whole cube move nothing
        if (!h->gamut.whole) setup.gamut = &h->gamut;
    }
    CStatus st = h->kernel.Start(setup, width);
    if (st.ok()) out = std::move(h);
    return st;
}

}  // namespace

CStatus StartColourHalftoner(const SHalftone& how, const SColourHalftone& colours, size_t width, size_t /*height*/,
                             std::unique_ptr<CHalftoner>& out) {
    const SMethod& m = how.method != nullptr ? *how.method : MethodAt(0);
    if (colours.palette == nullptr || colours.palette->count < kMinPaletteColours)
        return CStatus::Fail(EStatus::Internal, "no palette to halftone to");
    if (m.moduleRule) return Bad("the module's method makes black and white only; bayer8 is its 8x8 matrix for colours");
    if (how.invert) return Bad("inverting is for black and white and gray levels: a palette's colours are its own");
    if (m.matrix != nullptr) {
        SColourDiffusion d;
        d.matrix = m.matrix;
        d.palette = colours.palette;
        d.space = colours.space;
        d.strength = StrengthSteps(how);
        d.serpentine = how.serpentine;
        d.order = colours.order;
        d.threads = how.threads;
        return Started<CColourDiffusion>(d, colours.gamut, width, out);
    }
    SPaletteOrdered o;
    o.map = m.map;
    o.palette = colours.palette;
    o.space = colours.space;
    o.strength = StrengthSteps(how);
    o.order = colours.order;
    o.threads = how.threads;
    return Started<CPaletteOrdered>(o, colours.gamut, width, out);
}

}  // namespace tbd
