#include "DeviceText.h"

#include <cstdio>

#include "DevicesFile.h"
#include "Geometry.h"
#include "PalettePresets.h"

namespace tbd {
namespace {

const char* KindHeading(EDeviceKind kind) {
    switch (kind) {
        case EDeviceKind::Receipt: return "receipt printers";
        case EDeviceKind::Label: return "label printers";
        case EDeviceKind::EpaperMono: return "e-paper panels, black and white";
        case EDeviceKind::EpaperGray: return "e-paper panels and e-readers, gray levels";
        case EDeviceKind::EpaperColour: return "e-paper panels, colours";
        case EDeviceKind::Board: return "e-paper boards (a panel with its own controller)";
        case EDeviceKind::Own: break;
    }
    return "from the devices file";
}

const char* KindWords(EDeviceKind kind) {
    switch (kind) {
        case EDeviceKind::Receipt: return "a receipt printer";
        case EDeviceKind::Label: return "a label printer";
        case EDeviceKind::EpaperMono: return "an e-paper panel, black and white";
        case EDeviceKind::EpaperGray: return "an e-paper panel or e-reader with gray levels";
        case EDeviceKind::EpaperColour: return "an e-paper panel with colours";
        case EDeviceKind::Board: return "an e-paper board (a panel with its own controller)";
        case EDeviceKind::Own: break;
    }
    return "a row of the devices file";
}

std::string Size(uint32_t w, uint32_t h) { return std::to_string(w) + " x " + std::to_string(h); }

std::string SizeWords(const SDevice& d) {
    const int turn = static_cast<int>(d.rotation);
    const bool sideways = turn == 90 || turn == 270;
    std::string s;
    if (d.width == 0 || d.height == 0) {
        const uint32_t side = d.width ? d.width : d.height;
        s = std::to_string(side) + (d.width ? " dots wide, as long as the picture makes it"
                                            : " rows long, as wide as the picture makes it");
    } else {
        s = Size(d.width, d.height);
    }
    switch (d.fit) {
        case EFit::Contain: s += ", the whole picture fitted inside (contain)"; break;
        case EFit::Cover: s += ", filled, the picture's overhang cut off (cover)"; break;
        case EFit::Fill: s += ", the picture stretched to it (fill)"; break;
        case EFit::None: s += ", the picture not scaled (none)"; break;
    }
    if (sideways)
        s += ";\n              fitted as " + Size(d.height, d.width) + " and then turned a quarter " +
             (turn == 90 ? "clockwise" : "counter-clockwise") + " (--rotate=" + std::to_string(turn) +
             "): the panel is driven sideways";
    else if (turn == 180)
        s += "; turned upside down (--rotate=180)";
    else
        s += "; not turned";
    return s;
}

std::string ColourWords(const SDevice& d) {
    if (d.levels != 0) return std::to_string(d.levels) + " gray levels, evenly spaced";
    const SPalettePreset* p = FindPalettePreset(d.palette.c_str());
    if (p == nullptr) return "the palette '" + d.palette + "' (not a preset of --list-colors)";
    std::string s = d.palette + ": " + p->description;
    if (p->measured != nullptr) s += "; matched to the inks as they look, written as the panel's own colours";
    return s;
}

}  // namespace

std::string DeviceListing(const std::vector<SDevice>& userRows) {
    char header[128];
    std::snprintf(header, sizeof header, "%-31s %-10s %-8s %-4s %-9s %-5s %s\n", "# NAME", "SIZE", "FIT", "ROT", "COLOURS", "DPI",
                  "DESCRIPTION");
    std::string out = header;
    if (!userRows.empty()) {
        out += std::string("\n# ") + KindHeading(EDeviceKind::Own) + "\n";
        for (const SDevice& d : userRows) out += FormatDevice(d) + "\n";
    }
    for (int k = 0; k < static_cast<int>(EDeviceKind::Own); ++k) {
        const EDeviceKind kind = static_cast<EDeviceKind>(k);
        bool headed = false;
        for (const SDevice& d : BuiltInDevices()) {
            if (d.kind != kind || FindDevice(d.name.c_str(), userRows) != &d) continue;  // a file's row replaces it
            if (!headed) out += std::string("\n# ") + KindHeading(kind) + "\n";
            headed = true;
            out += FormatDevice(d) + "\n";
        }
    }
    return out;
}

std::string DescribeDevice(const SDevice& d) {
    std::string s = d.name + (d.description.empty() ? "" : ": " + d.description) + "\n";
    s += std::string("  kind        ") + KindWords(d.kind) + "\n";
    s += "  size        " + SizeWords(d) + "\n";
    s += "  colours     " + ColourWords(d) + "\n";
    s += "  resolution  " +
         (d.dpi ? std::to_string(d.dpi) + " dpi, written into BMP, PNG and TIFF outputs" : std::string("not known, none written")) +
         "\n";
    if (d.gamma != 0) {
        char g[32];
        std::snprintf(g, sizeof g, "%g", d.gamma);
        s += std::string("  tone        --gamma ") + g + " (lighter midtones: the dots spread)\n";
    }
    s += "  still yours --resize (the size), --fit and --gravity (the placement), --rotate (the turn),\n";
    if (d.rotation != ERotation::None) s += "              --rotate=0 keeping the picture upright,\n";
    s += std::string("              -c or -l (other colours or levels), --dpi (the resolution)") +
         (d.gamma != 0 ? ", --gamma (the tone)" : "") +
         ", each\n              winning over the device's; the method" + (d.gamma != 0 ? "" : ", tone") +
         " and format are never the device's\n";
    s += "  as a line   " + FormatDevice(d) + "\n";
    return s;
}

}  // namespace tbd
