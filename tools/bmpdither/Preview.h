// --preview: beside the output, a PNG of what the panel will show. A palette's output holds its
// native colours, which on a screen look nothing like the panel (a face goes green and garish
// where the inks are dull); the preview holds each pixel's measured colour instead.
#pragma once

#include <string>

#include "bmpdither.h"

namespace bmpdither_tool {

// The options that make the same halftone written as a PNG in the measured colours (the
// palette's own where none are measured; gray levels as they are), at the output's size.
bmpdither_options PreviewOptions(const bmpdither_options& options);

// Why a preview path cannot be used, or empty: it must not be the output or the input, and the
// input must be a file (it is read a second time).
std::string PreviewRefusal(const std::string& preview, const std::string& input, const std::string& output);

}  // namespace bmpdither_tool
