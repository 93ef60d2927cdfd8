// The halftoning methods, as rows of data: an ordered method is a threshold map for the one
// ordered kernel, an error-diffusion method a matrix of weights for the one diffusion kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "DiffusionKernel.h"
#include "FunctionRef.h"
#include "GrayRules.h"
#include "Status.h"
#include "ThresholdMaps.h"
#include "VariableCoefficients.h"

namespace tbd {

struct SMethod {
    const char* name;
    const char* description;
    const SThresholdMap* map;        // ordered methods
    const SDiffusionMatrix* matrix;  // error diffusion
    // The module's rule (white when gray x levels / 256 > M: gray 255 keeps a black pixel in
    // every tile), two levels only; every other ordered method takes the full-range rule of
    // FullRangeOrdered.h.
    bool moduleRule = false;
    // Error diffusion whose threshold this map modulates, by up to `modulationPeak` gray levels
    // at mid-gray (SDiffusionOptions).
    const SThresholdMap* modulation = nullptr;
    uint32_t modulationPeak = 0;
    // Error diffusion whose weights (and, with `modulation`, the modulation's strength) follow
    // the tone, in place of `matrix`, which a palette takes (SDiffusionOptions::variable).
    const SVariableDiffusion* variable = nullptr;
    bool serpentine = false;  // rows always alternate direction, as the method was made for
};

// The methods in a fixed order (the C API's method numbers, only ever appended); the first is
// the default: the module's 8x8 ordered dither.
size_t MethodCount();
const SMethod& MethodAt(size_t index);
// The index of the method of that name, or -1.
int FindMethod(const char* name);

struct SHalftone {
    const SMethod* method = nullptr;  // null: the default
    bool serpentine = false;          // error diffusion only
    bool invert = false;
    unsigned threads = 1;             // error diffusion without serpentine; 0: the processors at hand
    // Output levels and the share of the error passed on (SDiffusionOptions), or for ordered
    // methods the spread of the map (FullRangeOrdered.h).
    uint32_t levels = 2;
    uint32_t strength = 65536;  // in 1/65536: kFullStrength
    // The rows' gray rule: the linear rule's rows hold light, in which the levels lie where
    // their light is (LevelValueTable).
    EGrayRule rule = EGrayRule::Mean;
    // More than two levels: each pixel is written as its level's number k (0 black up to
    // levels - 1 white, or the reverse with `invert`) instead of its gray.
    bool levelNumbers = false;
};

// The share of the error (or of the map's spread) in 1/65536.
uint32_t StrengthSteps(const SHalftone& how);

// One picture's halftoning, fed its rows of gray levels in order, a band at a time; the
// result does not depend on the banding.
class CHalftoner {
public:
    virtual ~CHalftoner() = default;
    // The next `rows` rows; gray and out may be the same rows.
    virtual void Run(const uint8_t* gray, ptrdiff_t grayStride, uint8_t* out, ptrdiff_t outStride, size_t rows) = 0;
    // The next `rows` rows, each made first by make(i, row) (i from 0, the row's `width` gray
    // levels written into its out row) and halftoned there: a conversion that error diffusion
    // runs on the threads that halftone the rows, ahead of them.
    virtual void RunMade(CFunctionRef<void(size_t, uint8_t*)> make, uint8_t* out, ptrdiff_t outStride, size_t rows) {
        for (size_t i = 0; i < rows; ++i) make(i, out + static_cast<ptrdiff_t>(i) * outStride);
        Run(out, outStride, out, outStride, rows);
    }
    // Whether every row so far was halftoned: one that can fail on the way (a palette's search
    // out of memory) says so here, and its rows since are not to be used.
    virtual CStatus Outcome() const { return CStatus::Success(); }
};

// The halftoner of a picture of `width` x `height` pixels.
CStatus StartHalftoner(const SHalftone& how, size_t width, size_t height, std::unique_ptr<CHalftoner>& out);

// Dithers `rows` rows of `width` gray levels at once (in place when gray == out).
CStatus Halftone(const SHalftone& how, const uint8_t* gray, uint8_t* out, size_t width, size_t rows);

}  // namespace tbd
