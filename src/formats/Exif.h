// The EXIF tags this library reads from a photo's APP1 block: how it is to be turned to stand
// upright, and its resolution.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GrayPlane.h"

namespace tbd {

struct SExif {
    int orientation = 1;     // 1 to 8; 1 when absent or unreadable
    SResolution resolution;  // XResolution, YResolution, ResolutionUnit; Unknown when absent
};

// The tags of the first IFD of an APP1 payload that starts with "Exif\0\0"; the defaults for
// anything absent or unreadable. Numbers may be stored in any integer type (cameras write
// the orientation as SHORT, LONG or SLONG).
SExif ReadExif(const uint8_t* app1, size_t n);

}  // namespace tbd
