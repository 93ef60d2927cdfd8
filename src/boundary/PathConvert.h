// Wide (UTF-16) paths from the host to the UTF-8 paths that file access takes.
#pragma once

#include <string>

#include "TarvoskBMPDithering.h"

namespace tbd {

// Converts a NUL-terminated UTF-16 string to UTF-8. Surrogate pairs become one code point;
// false for a null or empty path and for a lone surrogate.
bool WidePathToUtf8(const BMPDitherPathChar* wide, std::string& out);

}  // namespace tbd
