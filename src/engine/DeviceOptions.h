// A device's row (DeviceTable.h) as the options' fields, for the engine's `device` option and
// for the tool's --device, whose rows may come from a devices file.
#pragma once

#include "DeviceTable.h"
#include "Status.h"
#include "bmpdither.h"

namespace tbd {

// Sets the size, fit, rotation and resolution the row gives in the fields left at 0, so that
// a caller's own win (the rotation too when `rotationGiven`, 0 included); the size is the
// device's turned back for the rotation that applies, so that the turned picture is the
// device's. A device whose colours this version cannot make (more than two grays, a palette
// of colours) is refused with the reason rather than given black and white.
CStatus ApplyDevice(const SDevice& device, bmpdither_options& options, bool rotationGiven = false);

}  // namespace tbd
