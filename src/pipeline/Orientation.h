// The orientation code that EXIF and TIFF share, for a picture's stored rows: 1 as stored, 2
// mirrored, 3 half turn, 4 flipped, 5 to 8 with rows and columns swapped (5 transposed, 6
// turned a quarter clockwise to show, 7 transversed, 8 a quarter counter-clockwise). Readers
// report it (SPictureInfo::orientation) and hand the rows as stored; the orientation stage
// (OrientStage.h) shows them.
#pragma once

#include <cstdint>

#include "Rows.h"

namespace tbd {

// Orientations 5 to 8 show a stored width x height picture as height x width.
inline bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Whether the orientation moves any pixel (2 to 8; any other code shows the rows as stored).
inline bool Turns(int orientation) { return orientation >= 2 && orientation <= 8; }

// The picture a reader describes, as its orientation shows it: the sides (and their
// resolutions and full decoded sizes) swapped for 5 to 8, and the orientation then 1.
SPictureInfo ShownInfo(const SPictureInfo& stored);

// Stored row y (width pixels of `bytes` bytes) of a picture stored width x height, put where
// the orientation shows it in `shown`, the plane as shown (rows back to back). Orientations
// other than 2 to 8 leave the row where it is stored.
void PlaceStoredRow(int orientation, uint32_t width, uint32_t height, uint32_t y, const uint8_t* row, uint32_t bytes,
                    uint8_t* shown);

}  // namespace tbd
