// How a picture is loaded and turned gray, for the module's record and the engine's jobs.
#pragma once

#include "GrayRules.h"
#include "Limits.h"

namespace tbd {

// The defaults are the module's behaviour.
struct SImageOptions {
    SLimits limits;
    EGrayRule gray = EGrayRule::Mean;
    bool paletteColours = false;  // 8-bit pictures: gray from the palette's colours, not the index
};

}  // namespace tbd
