#include "PalettePresets.h"

#include <cstring>

namespace tbd {
namespace {

constexpr uint32_t kBw[] = {0x000000, 0xFFFFFF};
constexpr uint32_t kGray4[] = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
constexpr uint32_t kGray16[] = {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666, 0x777777,
                                0x888888, 0x999999, 0xAAAAAA, 0xBBBBBB, 0xCCCCCC, 0xDDDDDD, 0xEEEEEE, 0xFFFFFF};
constexpr uint32_t kBwr[] = {0x000000, 0xFFFFFF, 0xFF0000};
constexpr uint32_t kBwy[] = {0x000000, 0xFFFFFF, 0xFFFF00};
// Four-colour panels number their inks black 0, white 1, yellow 2, red 3.
constexpr uint32_t kBwry[] = {0x000000, 0xFFFFFF, 0xFFFF00, 0xFF0000};
// 7-colour panels: black 0, white 1, green 2, blue 3, red 4, yellow 5, orange 6.
constexpr uint32_t kAcep7[] = {0x000000, 0xFFFFFF, 0x00FF00, 0x0000FF, 0xFF0000, 0xFFFF00, 0xFF8000};
// 6-colour panels: black, white, yellow, red, blue, green. (Their controllers skip code 4:
// blue is 5 and green 6 there; the indices here are the palette's own, 0 to 5.)
constexpr uint32_t kSpectra6[] = {0x000000, 0xFFFFFF, 0xFFFF00, 0xFF0000, 0x0000FF, 0x00FF00};

// What the colour panels show, as published by the epdoptimize project (MIT licence) from
// photographs of the panels (its "acep" and "spectra6" palettes), put in the order above.
// Paper is not white and the inks are 30 to 70 % darker than their names.
constexpr uint32_t kAcep7Measured[] = {0x191E21, 0xF1F1F1, 0x53A428, 0x31318F, 0xD20E13, 0xF3CF11, 0xB85E1C};
constexpr uint32_t kSpectra6Measured[] = {0x212122, 0xB9B1B1, 0xC8AF4B, 0x610E0E, 0x4152A0, 0x193D1E};

#define TBD_COLOURS(a) static_cast<uint32_t>(sizeof(a) / sizeof((a)[0])), (a)

const SPalettePreset kPresets[] = {
    {"bw", "black and white", TBD_COLOURS(kBw), nullptr},
    {"gray4", "4 gray levels (2-bit gray e-paper)", TBD_COLOURS(kGray4), nullptr},
    {"gray16", "16 gray levels (4-bit gray e-paper)", TBD_COLOURS(kGray16), nullptr},
    {"bwr", "black, white and red (three-colour e-paper)", TBD_COLOURS(kBwr), nullptr},
    {"bwy", "black, white and yellow (three-colour e-paper)", TBD_COLOURS(kBwy), nullptr},
    {"bwry", "black, white, yellow and red (four-colour e-paper)", TBD_COLOURS(kBwry), nullptr},
    {"acep7", "7-colour e-paper: black, white, green, blue, red, yellow, orange (measured)", TBD_COLOURS(kAcep7),
     kAcep7Measured},
    {"spectra6", "6-colour e-paper: black, white, yellow, red, blue, green (measured)", TBD_COLOURS(kSpectra6),
     kSpectra6Measured},
};

#undef TBD_COLOURS

SColour RgbOf(uint32_t v) {
    return SColour{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

}  // namespace

size_t PalettePresetCount() { return sizeof kPresets / sizeof kPresets[0]; }

const SPalettePreset& PalettePresetAt(size_t index) { return kPresets[index < PalettePresetCount() ? index : 0]; }

const SPalettePreset* FindPalettePreset(const char* name) {
    if (name == nullptr) return nullptr;
    for (const SPalettePreset& p : kPresets)
        if (std::strcmp(p.name, name) == 0) return &p;
    return nullptr;
}

void PaletteOfPreset(const SPalettePreset& preset, SDevicePalette& out) {
    out.count = preset.count;
    for (uint32_t i = 0; i < preset.count; ++i) {
        out.native[i] = RgbOf(preset.native[i]);
        out.measured[i] = RgbOf(preset.measured != nullptr ? preset.measured[i] : preset.native[i]);
    }
}

}  // namespace tbd
