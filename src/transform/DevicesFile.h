// The devices file (--devices-file=FILE): a user's own device rows, in UTF-8 text, one device
// a line, the same columns as the built-in table:
//
//   # NAME          SIZE      FIT      ROTATE  COLOURS  DPI  DESCRIPTION
//   shelf-label     296x128   contain  0       bwr      112  price labels on the shelves
//   kitchen-panel   480x800   cover    90      acep7    128  the 7.3-inch panel, mounted upright
//   receipt-wide    576x      contain  0       bw       203
//
// - Columns are separated by spaces or tabs; DESCRIPTION is the rest of the line (may be left
//   out). '#' starts a comment when it begins a line or follows a blank; empty lines are
//   skipped; CR LF line ends and a leading byte-order mark are accepted.
// - NAME: 1 to 39 of a-z, 0-9, '-', '_', '.', starting with a letter or digit; matched without
//   regard to case. A name may appear once in a file; a row with a built-in device's name
//   replaces that device.
// - SIZE: WxH, Wx or xH, as --resize (a side left out follows the picture).
// - FIT: contain, cover, fill or none. ROTATE: 0, 90, 180 or 270 (clockwise, after fitting).
// - COLOURS: a palette preset's name, or a number of gray levels from 2 to 256.
// - DPI: 1 to 1,000,000 (kMaxDpi, as --dpi takes), or '-' when not known.
// A line longer than 1024 bytes, a file of more than 1000 devices or of more than 1 MiB, and a
// NUL byte are refused. Every refusal names the line ("line 4: the fit 'stretch' is not
// contain, cover, fill or none").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "DeviceTable.h"

namespace tbd {

constexpr size_t kMaxDevicesFileBytes = 1 << 20;

// Parses a devices file's bytes. `palettes` lists the preset names COLOURS may take (null:
// any name of the NAME form). False, with the reason in `why`, when the file is refused;
// `out` is then left as it was.
bool ParseDevicesFile(const char* text, size_t size, const char* const* palettes, size_t paletteCount,
                      std::vector<SDevice>& out, std::string& why);

// A device as a line of the file, columns aligned as --list-devices prints them (no newline).
std::string FormatDevice(const SDevice& device);

}  // namespace tbd
