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
    EDeviceKind kind;
    const char* description;
};

constexpr EFit kContain = EFit::Contain, kCover = EFit::Cover;
constexpr EDeviceKind kReceipt = EDeviceKind::Receipt, kLabel = EDeviceKind::Label, kMono = EDeviceKind::EpaperMono,
                      kGray = EDeviceKind::EpaperGray, kColour = EDeviceKind::EpaperColour, kBoard = EDeviceKind::Board;

// Thermal printers at 203 dpi print 48 mm (384 dots) of 58 mm paper and 72 mm (576 dots) of
// 80 mm paper. Label printers of the QL kind print at 300 dpi; the dots are the printable width
// of each tape (and length of each die-cut label). Shipping-label printers print 4 x 6-inch
// labels with heads of 8 dots/mm (203 dpi) or 12 dots/mm (300 dpi), the label upright as the
// carriers' labels are laid out. E-paper panels: the size their controllers take; the small
// ones are portrait-wise and are fed landscape pictures turned a quarter counter-clockwise, as
// their makers' examples do. Photo panels are filled (cover). Where a row names no source, it
// comes from the maker's product page of the panel; the resolutions are the diagonal's pixels
// over its inches, rounded, unless the maker states one.
constexpr double kThermalGamma = 1.2;

constexpr SRow kRows[] = {
    {"thermal-58mm", 384, 0, kContain, 0, "bw", 0, 203, kReceipt, "58 mm thermal receipt printer (384 dots)"},
    {"thermal-80mm", 576, 0, kContain, 0, "bw", 0, 203, kReceipt, "80 mm thermal receipt printer (576 dots)"},
    {"brother-12mm", 106, 0, kContain, 0, "bw", 0, 300, kLabel, "label printer, 12 mm continuous tape"},
    {"brother-29mm", 306, 0, kContain, 0, "bw", 0, 300, kLabel, "label printer, 29 mm continuous tape"},
    {"brother-38mm", 413, 0, kContain, 0, "bw", 0, 300, kLabel, "label printer, 38 mm continuous tape"},
    {"brother-50mm", 554, 0, kContain, 0, "bw", 0, 300, kLabel, "label printer, 50 mm continuous tape"},
    {"brother-54mm", 590, 0, kContain, 0, "bw", 0, 300, kLabel, "label printer, 54 mm continuous tape"},
    {"brother-62mm", 696, 0, kContain, 0, "bw", 0, 300, kLabel, "label printer, 62 mm continuous tape"},
    {"brother-102mm", 1164, 0, kContain, 0, "bw", 0, 300, kLabel, "label printer, 102 mm continuous tape"},
    {"brother-17x54", 165, 566, kContain, 0, "bw", 0, 300, kLabel, "label printer, 17 x 54 mm die-cut labels"},
    {"brother-29x90", 306, 991, kContain, 0, "bw", 0, 300, kLabel, "label printer, 29 x 90 mm die-cut labels"},
    {"brother-38x90", 413, 991, kContain, 0, "bw", 0, 300, kLabel, "label printer, 38 x 90 mm die-cut labels"},
    {"brother-62x29", 696, 271, kContain, 0, "bw", 0, 300, kLabel, "label printer, 62 x 29 mm die-cut labels"},
    {"brother-62x100", 696, 1109, kContain, 0, "bw", 0, 300, kLabel, "label printer, 62 x 100 mm die-cut labels"},
    {"waveshare-2in13", 122, 250, kCover, 270, "bw", 0, 131, kMono, "2.13-inch e-paper, black and white"},
    {"waveshare-2in13-bwr", 122, 250, kCover, 270, "bwr", 0, 131, kColour, "2.13-inch e-paper, black, white and red"},
    {"waveshare-2in9", 128, 296, kCover, 270, "bw", 0, 111, kMono, "2.9-inch e-paper, black and white"},
    {"waveshare-2in9-gray4", 128, 296, kCover, 270, "gray4", 0, 111, kGray, "2.9-inch e-paper, 4 grays"},
    {"waveshare-2in9-bwr", 128, 296, kCover, 270, "bwr", 0, 111, kColour, "2.9-inch e-paper, black, white and red"},
    {"waveshare-4in2", 400, 300, kCover, 0, "bw", 0, 119, kMono, "4.2-inch e-paper, black and white"},
    {"waveshare-4in2-gray4", 400, 300, kCover, 0, "gray4", 0, 119, kGray, "4.2-inch e-paper, 4 grays"},
    {"waveshare-4in2-bwr", 400, 300, kCover, 0, "bwr", 0, 119, kColour, "4.2-inch e-paper, black, white and red"},
    {"waveshare-7in5", 800, 480, kCover, 0, "bw", 0, 124, kMono, "7.5-inch e-paper, black and white"},
    {"waveshare-7in5-gray4", 800, 480, kCover, 0, "gray4", 0, 124, kGray, "7.5-inch e-paper, 4 grays"},
    {"waveshare-7in5-bwr", 800, 480, kCover, 0, "bwr", 0, 124, kColour, "7.5-inch e-paper, black, white and red"},
    {"waveshare-7in3-acep7", 800, 480, kCover, 0, "acep7", 0, 128, kColour, "7.3-inch e-paper, 7 colours"},
    {"waveshare-13in3-spectra6", 1200, 1600, kCover, 0, "spectra6", 0, 150, kColour, "13.3-inch e-paper, 6 colours"},
    {"inkplate-6", 800, 600, kCover, 0, nullptr, 8, 167, kBoard, "6-inch e-paper board, 8 grays"},
    {"inkplate-10", 1200, 825, kCover, 0, nullptr, 8, 150, kBoard, "9.7-inch e-paper board, 8 grays"},
    {"m5paper", 960, 540, kCover, 0, "gray16", 0, 234, kBoard, "4.7-inch e-paper board, 16 grays"},
    // appended: a row keeps its number (the engine's `device` option) once it is in the table
    // ZPL II Programming Guide (^MU: formats of 203 and 300 dpi); 4 and 6 inches at each
    {"label-4x6-203dpi", 812, 1218, kContain, 0, "bw", 0, 203, kLabel, "shipping-label printer, 4 x 6-inch labels, 203 dpi"},
    {"label-4x6-300dpi", 1200, 1800, kContain, 0, "bw", 0, 300, kLabel, "shipping-label printer, 4 x 6-inch labels, 300 dpi"},
    // Waveshare's IT8951-ePaper examples (Raspberry/examples: "7.8inch e-Paper HAT(1872,1404)",
    // "10.3inch e-Paper HAT(1872,1404)"), its wiki's 9.7inch e-Paper HAT page (1200 x 825, dot
    // pitch 0.169 mm, "Grayscale: 2-16") and its IT8951 code notes (16 grays, 4 bits a pixel)
    {"waveshare-7in8", 1872, 1404, kCover, 0, "gray16", 0, 300, kGray, "7.8-inch e-paper (IT8951), 16 grays"},
    {"waveshare-9in7", 1200, 825, kCover, 0, "gray16", 0, 150, kGray, "9.7-inch e-paper (IT8951), 16 grays"},
    {"waveshare-10in3", 1872, 1404, kCover, 0, "gray16", 0, 227, kGray, "10.3-inch e-paper (IT8951), 16 grays"},
    // e-readers as photo frames, the picture upright as they show it: 6.8 and 6 inches at
    // 300 ppi with 16 grays, as their makers sell them; no maker's document with the pixels was
    // found, so these are the ones published for them (1236 x 1648 for the 11th-generation
    // Paperwhite in e-reader tools' device tables, 1448 x 1072 for the Clara HD in the r/kobo FAQ)
    {"kindle-paperwhite-11", 1236, 1648, kCover, 0, "gray16", 0, 300, kGray, "6.8-inch e-reader as a photo frame, 16 grays"},
    {"kobo-clara-hd", 1072, 1448, kCover, 0, "gray16", 0, 300, kGray, "6-inch e-reader as a photo frame, 16 grays"},
    // Waveshare's e-Paper library, epd7in3e.py: EPD_WIDTH 800, EPD_HEIGHT 480; black, white,
    // yellow, red, blue, green
    {"waveshare-7in3-spectra6", 800, 480, kCover, 0, "spectra6", 0, 128, kColour, "7.3-inch e-paper (E6), 6 colours"},
    // the dashboard's ImageMagick guide (usetrmnl/api-docs): 800 x 480 1-bit BMP3 or PNG, and
    // 2-bit PNG of #000000, #555555, #aaaaaa, #ffffff from firmware 1.6.0; a 7.5-inch panel
    {"trmnl", 800, 480, kCover, 0, "bw", 0, 124, kBoard, "7.5-inch e-paper dashboard, black and white"},
    {"trmnl-gray4", 800, 480, kCover, 0, "gray4", 0, 124, kBoard, "7.5-inch e-paper dashboard, 4 grays"},
    // Seeed_GFX User_Setups/Setup520 to Setup523 (TFT_WIDTH x TFT_HEIGHT) and the reTerminal
    // E-series firmware hub's table: E1001 7.5-inch monochrome with 4 grays, E1002 7.3-inch
    // Spectra 6, E1003 10.3-inch 16 grays, E1004 13.3-inch Spectra 6
    {"reterminal-e1001", 800, 480, kCover, 0, "bw", 0, 124, kBoard, "7.5-inch e-paper board, black and white"},
    {"reterminal-e1001-gray4", 800, 480, kCover, 0, "gray4", 0, 124, kBoard, "7.5-inch e-paper board, 4 grays"},
    {"reterminal-e1002", 800, 480, kCover, 0, "spectra6", 0, 128, kBoard, "7.3-inch e-paper board, 6 colours"},
    {"reterminal-e1003", 1872, 1404, kCover, 0, "gray16", 0, 227, kBoard, "10.3-inch e-paper board, 16 grays"},
    {"reterminal-e1004", 1200, 1600, kCover, 0, "spectra6", 0, 150, kBoard, "13.3-inch e-paper board, 6 colours"},
    // Pimoroni's inky library (inky/auto.py and the drivers it picks by the board's EEPROM):
    // uc8159 600 x 448 and 640 x 400, ac073tc1a 800 x 480 (7 colours); e640 600 x 400, e673
    // 800 x 480, el133uf1 1600 x 1200 (Spectra 6). These are the sizes its set_image takes: the
    // library turns the rows of the panels that store them upright itself.
    {"inky-impression-4", 640, 400, kCover, 0, "acep7", 0, 189, kBoard, "4-inch e-paper board, 7 colours"},
    {"inky-impression-5in7", 600, 448, kCover, 0, "acep7", 0, 131, kBoard, "5.7-inch e-paper board, 7 colours"},
    {"inky-impression-7in3", 800, 480, kCover, 0, "acep7", 0, 128, kBoard, "7.3-inch e-paper board, 7 colours"},
    {"inky-impression-4-spectra6", 600, 400, kCover, 0, "spectra6", 0, 180, kBoard, "4-inch e-paper board, 6 colours"},
    {"inky-impression-7in3-spectra6", 800, 480, kCover, 0, "spectra6", 0, 128, kBoard, "7.3-inch e-paper board, 6 colours"},
    {"inky-impression-13in3-spectra6", 1600, 1200, kCover, 0, "spectra6", 0, 150, kBoard, "13.3-inch e-paper board, 6 colours"},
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
            d.kind = r.kind;
            // a thermal head's dots spread: a photo prints too dark without lighter midtones
            if (d.kind == kReceipt || d.kind == kLabel) d.gamma = kThermalGamma;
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
