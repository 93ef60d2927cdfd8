// The devices in words, as bmpdither_devices_text gives them: --list-devices's listing, grouped by kind, and
// --help-device's account of one row in words (what --device sets, and what is still the
// user's to change).
#pragma once

#include <string>
#include <vector>

#include "DeviceTable.h"

namespace tbd {

// Every device as the lines of a devices file: the devices file's rows first, then the
// built-in ones that no row of the file replaces, kind by kind, each group under a comment
// naming it (so that the listing read back as a devices file gives the same rows).
std::string DeviceListing(const std::vector<SDevice>& userRows);

// One row in words, its line of the listing last.
std::string DescribeDevice(const SDevice& device);

}  // namespace tbd
