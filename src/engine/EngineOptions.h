// The C API's options as the job's, checked field by field.
#pragma once

#include "PictureJob.h"
#include "bmpdither.h"

namespace tbd {

// Reads only the fields that the caller's `size` covers; null gives the defaults.
CStatus JobOptionsFrom(const bmpdither_options* options, SJobOptions& out);

}  // namespace tbd
