#include "DeviceTable.h"

#include <cctype>

namespace tbd {
namespace {

struct SRow {
    const char* name;
    uint32_t width, height;
    EFit fit;
    int rotation;
    const char* palette;  // or null, with levels
    unsigned levels;
    unsigned dpi;
    const char* description;
};

constexpr EFit kContain = EFit::Contain, kCover = EFit::Cover;

// Thermal printers at 203 dpi print 48 mm (384 dots) of 58 mm paper and 72 mm (576 dots) of
// 80 mm paper. Label printers of the QL kind print at 300 dpi; the dots are the printable width
// of each tape (and length of each die-cut label). E-paper panels: the size their controllers
// take; the small ones are portrait-wise and are fed landscape pictures turned a quarter
// counter-clockwise, as their makers' examples do. Photo panels are filled (cover).
constexpr SRow kRows[] = {
    {"thermal-58mm", 384, 0, kContain, 0, "bw", 0, 203, "58 mm thermal receipt printer (384 dots)"},
    {"thermal-80mm", 576, 0, kContain, 0, "bw", 0, 203, "80 mm thermal receipt printer (576 dots)"},
    {"brother-12mm", 106, 0, kContain, 0, "bw", 0, 300, "label printer, 12 mm continuous tape"},
    {"brother-29mm", 306, 0, kContain, 0, "bw", 0, 300, "label printer, 29 mm continuous tape"},
    {"brother-38mm", 413, 0, kContain, 0, "bw", 0, 300, "label printer, 38 mm continuous tape"},
    {"brother-50mm", 554, 0, kContain, 0, "bw", 0, 300, "label printer, 50 mm continuous tape"},
    {"brother-54mm", 590, 0, kContain, 0, "bw", 0, 300, "label printer, 54 mm continuous tape"},
    {"brother-62mm", 696, 0, kContain, 0, "bw", 0, 300, "label printer, 62 mm continuous tape"},
    {"brother-102mm", 1164, 0, kContain, 0, "bw", 0, 300, "label printer, 102 mm continuous tape"},
    {"brother-17x54", 165, 566, kContain, 0, "bw", 0, 300, "label printer, 17 x 54 mm die-cut labels"},
    {"brother-29x90", 306, 991, kContain, 0, "bw", 0, 300, "label printer, 29 x 90 mm die-cut labels"},
    {"brother-38x90", 413, 991, kContain, 0, "bw", 0, 300, "label printer, 38 x 90 mm die-cut labels"},
    {"brother-62x29", 696, 271, kContain, 0, "bw", 0, 300, "label printer, 62 x 29 mm die-cut labels"},
    {"brother-62x100", 696, 1109, kContain, 0, "bw", 0, 300, "label printer, 62 x 100 mm die-cut labels"},
    {"waveshare-2in13", 122, 250, kCover, 270, "bw", 0, 131, "2.13-inch e-paper, black and white"},
    {"waveshare-2in13-bwr", 122, 250, kCover, 270, "bwr", 0, 131, "2.13-inch e-paper, black, white and red"},
    {"waveshare-2in9", 128, 296, kCover, 270, "bw", 0, 111, "2.9-inch e-paper, black and white"},
    {"waveshare-2in9-gray4", 128, 296, kCover, 270, "gray4", 0, 111, "2.9-inch e-paper, 4 grays"},
    {"waveshare-2in9-bwr", 128, 296, kCover, 270, "bwr", 0, 111, "2.9-inch e-paper, black, white and red"},
    {"waveshare-4in2", 400, 300, kCover, 0, "bw", 0, 119, "4.2-inch e-paper, black and white"},
    {"waveshare-4in2-gray4", 400, 300, kCover, 0, "gray4", 0, 119, "4.2-inch e-paper, 4 grays"},
    {"waveshare-4in2-bwr", 400, 300, kCover, 0, "bwr", 0, 119, "4.2-inch e-paper, black, white and red"},
    {"waveshare-7in5", 800, 480, kCover, 0, "bw", 0, 124, "7.5-inch e-paper, black and white"},
    {"waveshare-7in5-gray4", 800, 480, kCover, 0, "gray4", 0, 124, "7.5-inch e-paper, 4 grays"},
    {"waveshare-7in5-bwr", 800, 480, kCover, 0, "bwr", 0, 124, "7.5-inch e-paper, black, white and red"},
    {"waveshare-7in3-acep7", 800, 480, kCover, 0, "acep7", 0, 128, "7.3-inch e-paper, 7 colours"},
    {"waveshare-13in3-spectra6", 1200, 1600, kCover, 0, "spectra6", 0, 150, "13.3-inch e-paper, 6 colours"},
    {"inkplate-6", 800, 600, kCover, 0, nullptr, 8, 167, "6-inch e-paper board, 8 grays"},
    {"inkplate-10", 1200, 825, kCover, 0, nullptr, 8, 150, "9.7-inch e-paper board, 8 grays"},
    {"m5paper", 960, 540, kCover, 0, "gray16", 0, 234, "4.7-inch e-paper board, 16 grays"},
};

bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return i == a.size() && !b[i];
}

}  // namespace

const std::vector<SDevice>& BuiltInDevices() {
    static const std::vector<SDevice> devices = [] {
        std::vector<SDevice> v;
        for (const SRow& r : kRows) {
            SDevice d;
            d.name = r.name;
            d.width = r.width, d.height = r.height;
            d.fit = r.fit;
            d.rotation = static_cast<ERotation>(r.rotation);
            d.palette = r.palette ? r.palette : "";
            d.levels = r.levels;
            d.dpi = r.dpi;
            d.description = r.description;
            v.push_back(d);
        }
        return v;
    }();
    return devices;
}

const SDevice* FindDevice(const char* name, const std::vector<SDevice>& userRows) {
    if (!name) return nullptr;
    for (const SDevice& d : userRows)
        if (SameName(d.name, name)) return &d;
    for (const SDevice& d : BuiltInDevices())
        if (SameName(d.name, name)) return &d;
    return nullptr;
}

SGeometryRequest DeviceGeometry(const SDevice& device) {
    SGeometryRequest r;
    const bool sideways = device.rotation == ERotation::Quarter || device.rotation == ERotation::ThreeQuarters;
    r.resize.width = sideways ? device.height : device.width;
    r.resize.height = sideways ? device.width : device.height;
    r.fit = device.fit;
    r.rotation = device.rotation;
    return r;
}

}  // namespace tbd
