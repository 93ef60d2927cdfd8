// The halftoning methods, as rows of data: an ordered method is a threshold map for the one
// ordered kernel, an error-diffusion method a matrix of weights for the one diffusion kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "DiffusionKernel.h"
#include "Status.h"
#include "ThresholdMaps.h"

namespace tbd {

struct SMethod {
    const char* name;
    const char* description;
    const SThresholdMap* map;        // ordered methods
    const SDiffusionMatrix* matrix;  // error diffusion
};

// The methods in a fixed order (the C API's method numbers); the first is the default, the
// 8x8 Bayer matrix.
size_t MethodCount();
const SMethod& MethodAt(size_t index);
// The index of the method of that name, or -1.
int FindMethod(const char* name);

struct SHalftone {
    const SMethod* method = nullptr;  // null: the default
    bool serpentine = false;          // error diffusion only
    bool invert = false;
    unsigned threads = 1;             // error diffusion without serpentine; 0: the processors at hand
    // Error diffusion: output levels and the share of the error passed on (SDiffusionOptions).
    uint32_t levels = 2;
    uint32_t strengthNum = 1, strengthDen = 1;
};

// One picture's halftoning, fed its rows of gray levels in order, a band at a time; the
// result does not depend on the banding.
class CHalftoner {
public:
    virtual ~CHalftoner() = default;
    // The next `rows` rows; gray and out may be the same rows.
    virtual void Run(const uint8_t* gray, ptrdiff_t grayStride, uint8_t* out, ptrdiff_t outStride, size_t rows) = 0;
};

// The halftoner of a picture of `width` x `height` pixels.
CStatus StartHalftoner(const SHalftone& how, size_t width, size_t height, std::unique_ptr<CHalftoner>& out);

// Dithers `rows` rows of `width` gray levels at once (in place when gray == out).
CStatus Halftone(const SHalftone& how, const uint8_t* gray, uint8_t* out, size_t width, size_t rows);

}  // namespace tbd
