// What the tool and its server refuse beside the engine, which takes these as they are for
// front ends that try every method with the same options (the page's tiles).
#pragma once

#include <string>

#include "bmpdither.h"

namespace bmpdither_tool {

// Serpentine rows asked of an ordered method: the reason, or "" when the options are the tool's.
inline std::string ToolRefusal(const bmpdither_options& o) {
    if (o.serpentine && bmpdither_method_is_diffusion(o.method) == 0)
        return std::string("serpentine is for error diffusion, and ") + bmpdither_method_name(o.method) +
               " is an ordered method";
    return "";
}

}  // namespace bmpdither_tool
