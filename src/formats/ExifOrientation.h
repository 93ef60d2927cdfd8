// The one EXIF tag this library reads: how a photo is to be turned to show it upright.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GrayPlane.h"
#include "Status.h"

namespace tbd {

// The orientation (tag 0x0112 of the first IFD, 1 to 8) of an APP1 payload that starts with
// "Exif\0\0"; 1 when the block has none or cannot be read.
int ExifOrientation(const uint8_t* app1, size_t n);

// Turns a plane as stored into the plane as shown, for orientations 2 to 8 (mirrors,
// half turns, quarter turns; 5 to 8 swap width and height).
CStatus OrientPlane(int orientation, SGrayPlane& plane);

}  // namespace tbd
