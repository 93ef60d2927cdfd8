// Turning a plane as stored into the plane as shown, by the orientation code that EXIF and
// TIFF share: 1 as stored, 2 mirrored, 3 half turn, 4 flipped, 5 to 8 with rows and columns
// swapped (5 transposed, 6 turned a quarter clockwise to show, 7 transversed, 8 a quarter
// counter-clockwise).
#pragma once

#include "GrayPlane.h"
#include "Status.h"

namespace tbd {

// Orientations 2 to 8 turn the plane, gray or colour (5 to 8 swap width and height); others
// leave it.
CStatus OrientPlane(int orientation, SGrayPlane& plane);

}  // namespace tbd
