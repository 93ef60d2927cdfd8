// The C API's options as the job's, checked field by field, and the record's sizes across
// versions.
#pragma once

#include <cstddef>

#include "PictureJob.h"
#include "bmpdither.h"

namespace tbd {

// The defaults in the first `size` bytes of a caller's record (nothing past them is touched),
// with the record's size set where it fits.
void InitOptions(bmpdither_options* options, size_t size);

// The size of a 1.0 record on this platform: what bmpdither_options_init wrote for programs
// built against 1.0, and what it still writes for them.
size_t OptionsSize10();

// Reads only the fields that the caller's `size` covers; null gives the defaults. Bytes past
// the fields this library knows must be zero (a newer caller's fields left at their defaults).
CStatus JobOptionsFrom(const bmpdither_options* options, SJobOptions& out);

}  // namespace tbd
