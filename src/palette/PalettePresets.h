// The named palettes, as a table: what `--colors` accepts by name and `--list-colors` lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Palette.h"

namespace tbd {

struct SPalettePreset {
    const char* name;
    const char* description;
    uint32_t count;
    const uint32_t* native;    // 0xRRGGBB, in the order the device numbers its colours
    const uint32_t* measured;  // what the device shows, or null: the native colours
};

size_t PalettePresetCount();
const SPalettePreset& PalettePresetAt(size_t index);
// The preset of that name, or null.
const SPalettePreset* FindPalettePreset(const char* name);
void PaletteOfPreset(const SPalettePreset& preset, SDevicePalette& out);

}  // namespace tbd
