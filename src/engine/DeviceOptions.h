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
// device's; and its gray levels or palette (a preset's colours, with the ones its inks show)
// where the caller has given neither levels nor colours. The colours point at the library's
// own copy of the preset, which lives as long as the process.
CStatus ApplyDevice(const SDevice& device, bmpdither_options& options, bool rotationGiven = false);

}  // namespace tbd
