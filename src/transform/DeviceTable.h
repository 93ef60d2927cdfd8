// Devices as data: what --device=NAME sets (size, fit, rotation, gray levels or palette,
// resolution). The built-in rows are below in DeviceTable.cpp; a user adds or replaces rows
// with a devices file (DevicesFile.h, the same columns as text), and `--list-devices` prints
// every row in that form.
//
// SIZE is the picture the device takes, its rows as it stores them; a side of 0 follows the
// picture (a receipt is as long as the photo makes it). With a rotation of 90 or 270 the
// picture is fitted to the turned size first and then turned, for panels mounted or driven
// sideways. COLOURS is a palette preset's name (bw, gray4, gray16, bwr, bwy, bwry, acep7,
// spectra6) or a number of gray levels. The e-paper resolutions come from the panels'
// diagonals and pixel counts, rounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Geometry.h"

namespace tbd {

// What a row is, for --list-devices's groups: a printer of receipts or of labels, a bare
// e-paper panel of two colours, of gray levels or of colours, or a whole board (a panel with
// its own controller, sold as one device). A devices file's rows are the user's own.
enum class EDeviceKind { Receipt, Label, EpaperMono, EpaperGray, EpaperColour, Board, Own };

struct SDevice {
    std::string name;         // lower case: a-z, 0-9, '-', '_', '.'
    uint32_t width = 0;       // 0: follows the picture
    uint32_t height = 0;
    EFit fit = EFit::Contain;
    ERotation rotation = ERotation::None;
    std::string palette;      // a preset's name, or empty when `levels` is set
    unsigned levels = 0;      // 2 to 256 gray levels, or 0 when `palette` is set
    unsigned dpi = 0;         // 0: not known
    double gamma = 0;         // the device's default tone, as --gamma (0: none)
    std::string description;
    EDeviceKind kind = EDeviceKind::Own;
};

// The built-in rows. A row's place is its number (the engine's `device` option): new rows are
// appended; --list-devices groups them by kind.
const std::vector<SDevice>& BuiltInDevices();

// The row of that name (case-insensitive): the user's rows first, then the built-in ones; null
// when neither has it.
const SDevice* FindDevice(const char* name, const std::vector<SDevice>& userRows);

// What the device asks of the geometry: its size as the fit's target (turned back for a
// rotation of 90 or 270), its fit and rotation.
SGeometryRequest DeviceGeometry(const SDevice& device);

}  // namespace tbd
