#include "DeviceOptions.h"

#include <array>
#include <cstring>
#include <string>

#include "PalettePresets.h"

namespace tbd {
namespace {

// The presets' colours as the options' fields take them (3 bytes a colour), made once and
// kept for the life of the process, since the options point at them.
struct SPresetBytes {
    uint8_t native[3 * kMaxPaletteColours];
    uint8_t measured[3 * kMaxPaletteColours];
    uint32_t count;
};
constexpr size_t kMostPresets = 16;

const SPresetBytes* PresetBytes(const std::string& name) {
    static const std::array<SPresetBytes, kMostPresets> kBytes = [] {
        std::array<SPresetBytes, kMostPresets> all{};
        for (size_t i = 0; i < PalettePresetCount() && i < kMostPresets; ++i) {
            SDevicePalette p;
            PaletteOfPreset(PalettePresetAt(i), p);
            all[i].count = p.count;
            for (uint32_t k = 0; k < p.count; ++k) {
                const SColour n = p.native[k], m = p.measured[k];
                const uint8_t nb[3] = {n.r, n.g, n.b}, mb[3] = {m.r, m.g, m.b};
                std::memcpy(all[i].native + 3 * k, nb, 3);
                std::memcpy(all[i].measured + 3 * k, mb, 3);
            }
        }
        return all;
    }();
    for (size_t i = 0; i < PalettePresetCount() && i < kMostPresets; ++i)
        if (name == PalettePresetAt(i).name) return &kBytes[i];
    return nullptr;
}

}  // namespace

CStatus ApplyDevice(const SDevice& device, bmpdither_options& o, bool rotationGiven) {
    const bool twoLevels = device.levels == 2 || (device.levels == 0 && (device.palette.empty() || device.palette == "bw"));
    // The device's gray levels or palette, where the caller has chosen neither.
    if (!twoLevels && o.levels == 0 && o.colours == nullptr) {
        if (device.levels != 0) {
            o.levels = device.levels;
        } else {
            const SPresetBytes* p = PresetBytes(device.palette);
            if (p == nullptr) {
                const std::string why = "the device " + device.name + " shows the palette '" + device.palette +
                                        "', which is not a colour preset (--list-colors shows them)";
                return CStatus::Fail(EStatus::BadOption, why.c_str());
            }
            o.colours = p->native;
            o.measured_colours = p->measured;
            o.colour_count = p->count;
        }
    }
    SDevice turned = device;
    if (o.rotate != 0 || rotationGiven) turned.rotation = static_cast<ERotation>(o.rotate);  // checked with the other fields
    const SGeometryRequest g = DeviceGeometry(turned);
    if (o.resize_width == 0 && o.resize_height == 0 && o.resize_width_mm == 0 && o.resize_height_mm == 0) {
        o.resize_width = g.resize.width;
        o.resize_height = g.resize.height;
    }
    if (o.fit == BMPDITHER_FIT_AUTO) o.fit = BMPDITHER_FIT_CONTAIN + static_cast<int>(g.fit);
    o.rotate = static_cast<int>(g.rotation);
    if (o.dpi == 0) o.dpi = device.dpi;
    if (o.gamma == 0) o.gamma = device.gamma;
    return CStatus::Success();
}

}  // namespace tbd
