// A stage that takes a picture's rows in order, a band at a time, and passes what it makes of
// them to the next stage: the conversion to gray, the halftone, a writer. Stages that change
// the picture's size (crop, fit, resize, rotation) are sinks too and may pass on more or fewer
// rows than they take, or all of them at Close.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Status.h"

namespace tbd {

class CRowSink {
public:
    virtual ~CRowSink() = default;
    // The next `count` rows, `stride` bytes apart.
    virtual CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) = 0;
    // After the last row: finishes and closes the stages after it.
    virtual CStatus Close() = 0;
    // Room of the stage's own for its next `count` rows (at most a band), which the stage
    // before may fill and then Put, saving a copy; null where it has none. Sets `stride`.
    virtual uint8_t* Reserve(uint32_t /*count*/, ptrdiff_t& /*stride*/) { return nullptr; }
};

}  // namespace tbd
