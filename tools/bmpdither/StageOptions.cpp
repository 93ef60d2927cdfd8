#include "StageOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DeviceHelp.h"
#include "DeviceOptions.h"
#include "DevicesFile.h"
#include "EngineLists.h"
#include "Geometry.h"

namespace bmpdither_tool {
namespace {

enum EStageOption {
    kResize = kFirstStageOption,
    kFit,
    kPad,
    kGravity,
    kCrop,
    kFilter,
    kRotate,
    kBrightness,
    kContrast,
    kGamma,
    kNormalize,
    kSharpen,
    kDotGain,
    kDevice,
    kListDevices,
    kHelpDevice,
    kDevicesFile,
    kPastLast
};

// A decimal number (sign, fraction and exponent allowed) within [lo, hi].
bool ParseReal(const char* text, double lo, double hi, double& out) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

std::string Invalid(const char* option, const char* value, const char* why) {
    return std::string("--") + option + "=" + value + ": " + why;
}

}  // namespace

const std::vector<option>& StageOptions() {
    static const std::vector<option> table = {
        {"resize", required_argument, nullptr, kResize},
        {"fit", required_argument, nullptr, kFit},
        {"pad", required_argument, nullptr, kPad},
        {"gravity", required_argument, nullptr, kGravity},
        {"crop", required_argument, nullptr, kCrop},
        {"filter", required_argument, nullptr, kFilter},
        {"rotate", required_argument, nullptr, kRotate},
        {"brightness", required_argument, nullptr, kBrightness},
        {"contrast", required_argument, nullptr, kContrast},
        {"gamma", required_argument, nullptr, kGamma},
        {"normalize", no_argument, nullptr, kNormalize},
        {"sharpen", optional_argument, nullptr, kSharpen},
        {"dot-gain", required_argument, nullptr, kDotGain},
        {"device", required_argument, nullptr, kDevice},
        {"list-devices", no_argument, nullptr, kListDevices},
        {"help-device", no_argument, nullptr, kHelpDevice},
        {"devices-file", required_argument, nullptr, kDevicesFile},
    };
    return table;
}

const char* StageHelp() {
    return "Size, placement and tone, in this order after the picture is read (and turned as its\n"
           "EXIF orientation says), before it is dithered; each is off unless given:\n"
           "      --crop=WxH+X+Y     cut out W x H pixels at (X, Y) first\n"
           "      --resize=WxH       fit the picture to W x H pixels (384x: 384 wide, the height\n"
           "                         following; x480: 480 high), in linear light\n"
           "      --fit=FIT          contain (all of it, padded), cover (the size filled, the\n"
           "                         rest cut off), fill (stretched), none (not scaled, cut or\n"
           "                         padded); default auto: contain, or the device's fit\n"
           "      --pad=COLOUR       contain's padding: white (default), black, #rrggbb\n"
           "      --gravity=WHERE    center (default), top, bottom, left, right, top-left,\n"
           "                         top-right, bottom-left, bottom-right: where the picture sits\n"
           "      --filter=NAME      lanczos (default), mitchell, box, or nearest (pixel art)\n"
           "      --rotate=DEGREES   90, 180 or 270 clockwise, after fitting (sideways panels)\n"
           "      --normalize        stretch the 0.5 % and 99.5 % points to black and white\n"
           "      --sharpen[=AMOUNT] unsharp mask of AMOUNT (default 1; 0 to 10)\n"
           "      --brightness=N     percent, -100 to 100\n"
           "      --contrast=N       percent, -100 to 100\n"
           "      --gamma=G          out = in^(1/G), 0.01 to 100: above 1 brightens the midtones\n"
           "      --dot-gain=P       make up for dots that spread by P % at 50 % gray (0 to 25)\n"
           "The resolution written follows the resizing, so that the printed size stays true.\n"
           "\n"
           "Devices:\n"
           "      --device=NAME      the size, fit, rotation, gray levels or palette, and resolution\n"
           "                         of a printer or panel (options given beside it win);\n"
           "                         --list-devices shows them\n"
           "      --list-devices [NAME...]  list the devices by kind, in the form of a devices file,\n"
           "                         or say in words what each NAME sets, and exit\n"
           "      --help-device      say in words what --device's row sets, and exit\n"
           "      --devices-file=FILE  more devices (or other rows for built-in ones), one a line:\n"
           "                         NAME SIZE FIT ROTATE COLOURS DPI [DESCRIPTION]\n";
}

bool CStageArgs::Owns(int code) { return code >= kFirstStageOption && code < kPastLast; }

std::string CStageArgs::Take(int code, const char* value, bmpdither_options& o) {
    std::string error;
    double real = 0;
    switch (static_cast<EStageOption>(code)) {
        case kResize: {
            tbd::SResize r;
            if (const char* why = tbd::ParseResize(value, r)) return Invalid("resize", value, why);
            o.resize_width = r.width;
            o.resize_height = r.height;
            return "";
        }
        case kFit: return Choose("fit", "fit", value, o.fit, error) ? "" : error;
        case kPad: {
            tbd::SRgb c;
            if (const char* why = tbd::ParseColour(value, c)) return Invalid("pad", value, why);
            o.pad = BMPDITHER_PAD_RGB(c.red, c.green, c.blue);
            return "";
        }
        case kGravity: return Choose("gravity", "gravity", value, o.gravity, error) ? "" : error;
        case kCrop: {
            tbd::SCrop c;
            if (const char* why = tbd::ParseCrop(value, c)) return Invalid("crop", value, why);
            o.crop_x = c.x, o.crop_y = c.y, o.crop_width = c.width, o.crop_height = c.height;
            return "";
        }
        case kFilter: return Choose("filter", "filter", value, o.filter, error) ? "" : error;
        case kRotate: {
            tbd::ERotation r;
            if (const char* why = tbd::ParseRotation(value, r)) return Invalid("rotate", value, why);
            o.rotate = static_cast<int>(r);
            m_rotationGiven = true;
            return "";
        }
        case kBrightness:
        case kContrast:
            if (!ParseReal(value, -100, 100, real))
                return Invalid(code == kBrightness ? "brightness" : "contrast", value, "a percentage from -100 to 100");
            (code == kBrightness ? o.brightness : o.contrast) = real;
            return "";
        case kGamma:
            if (!ParseReal(value, 0.01, 100, real)) return Invalid("gamma", value, "a gamma is from 0.01 to 100");
            o.gamma = real;
            return "";
        case kNormalize: o.normalize = 1; return "";
        case kSharpen:
            if (value != nullptr && !ParseReal(value, 0, 10, real)) return Invalid("sharpen", value, "an amount from 0 to 10");
            o.sharpen = value != nullptr ? real : 1;
            return "";
        case kDotGain:
            if (!ParseReal(value, 0, 25, real)) return Invalid("dot-gain", value, "a percentage from 0 to 25");
            o.dot_gain = real;
            return "";
        case kDevice: m_device = value; return "";
        case kListDevices: m_list = true; return "";
        case kHelpDevice: m_describe = true; return "";
        case kDevicesFile: m_devicesFile = value; return "";
        case kPastLast: break;
    }
    return "an option of the picture stages this tool does not know";
}

std::string CStageArgs::Finish(bmpdither_options& o) {
    if (!m_devicesFile.empty()) {
        FILE* f = std::fopen(m_devicesFile.c_str(), "rb");
        if (f == nullptr) return m_devicesFile + ": cannot open the devices file: " + std::strerror(errno);
        std::string text(tbd::kMaxDevicesFileBytes + 1, '\0');
        const size_t n = std::fread(&text[0], 1, text.size(), f);
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed) return m_devicesFile + ": cannot read the devices file";
        std::vector<const char*> presets;  // the colours a row may name
        for (int p = 0; bmpdither_choice_name("colours", p) != nullptr; ++p) presets.push_back(bmpdither_choice_name("colours", p));
        std::string why;
        if (!tbd::ParseDevicesFile(text.data(), n, presets.data(), presets.size(), m_rows, why))
            return m_devicesFile + ": " + why;
    }
    if (m_device.empty()) return "";
    const tbd::SDevice* d = tbd::FindDevice(m_device.c_str(), m_rows);
    if (d == nullptr) return "unknown device '" + m_device + "' (--list-devices shows them)";
    const tbd::CStatus st = tbd::ApplyDevice(*d, o, m_rotationGiven);
    return st.ok() ? "" : std::string("--device=") + m_device + ": " + st.reason;
}

std::string CStageArgs::List(const std::vector<std::string>& names) const {
    std::vector<const tbd::SDevice*> rows;
    for (const std::string& name : names) {
        rows.push_back(tbd::FindDevice(name.c_str(), m_rows));
        if (rows.back() == nullptr) return "unknown device '" + name + "' (--list-devices shows them)";
    }
    if (m_describe) {
        if (m_device.empty()) return "--help-device describes the device that --device names";
        rows.push_back(tbd::FindDevice(m_device.c_str(), m_rows));
    }
    if (rows.empty()) std::fputs(DeviceListing(m_rows).c_str(), stdout);
    for (size_t i = 0; i < rows.size(); ++i) std::printf("%s%s", i ? "\n" : "", DescribeDevice(*rows[i]).c_str());
    return "";
}

}  // namespace bmpdither_tool
