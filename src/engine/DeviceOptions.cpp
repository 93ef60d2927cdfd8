#include "DeviceOptions.h"

#include <string>

namespace tbd {

CStatus ApplyDevice(const SDevice& device, bmpdither_options& o, bool rotationGiven) {
    const bool twoLevels = device.levels == 2 || (device.levels == 0 && (device.palette.empty() || device.palette == "bw"));
    if (!twoLevels) {
        const std::string colours = device.levels != 0 ? std::to_string(device.levels) + " gray levels"
                                                       : "the palette '" + device.palette + "'";
        const std::string why = "the device " + device.name + " shows " + colours +
                                ", which this version cannot make yet (only black and white)";
        return CStatus::Fail(EStatus::Unsupported, why.c_str());
    }
    SDevice turned = device;
    if (o.rotate != 0 || rotationGiven) turned.rotation = static_cast<ERotation>(o.rotate);  // checked with the other fields
    const SGeometryRequest g = DeviceGeometry(turned);
    if (o.resize_width == 0 && o.resize_height == 0) {
        o.resize_width = g.resize.width;
        o.resize_height = g.resize.height;
    }
    if (o.fit == BMPDITHER_FIT_AUTO) o.fit = BMPDITHER_FIT_CONTAIN + static_cast<int>(g.fit);
    o.rotate = static_cast<int>(g.rotation);
    if (o.dpi == 0) o.dpi = device.dpi;
    return CStatus::Success();
}

}  // namespace tbd
