#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KeptText.h"
#include "Limits.h"
#include "NameLists.h"

namespace tbd {
namespace {

bool SameWord(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        if (x != *b) return false;
    }
    return *a == *b;
}

// A decimal number of at most kMaxDimension at `p`, which is moved past it.
bool ParseOffset(const char*& p, uint32_t& out) {
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<uint64_t>(*p++ - '0');
        if (v > kMaxDimension) return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

// The same, 1 at least.
bool ParseDimension(const char*& p, uint32_t& out) { return ParseOffset(p, out) && out > 0; }

// A whole number of pixels, or a length: a decimal number followed by mm, cm or in (into
// `mm`, pixels left 0). `positive`: a side, above 0; else an offset, 0 or more.
bool ParseLength(const char*& p, bool positive, uint32_t& pixels, double& mm) {
    const char* start = p;
    while ((*p >= '0' && *p <= '9') || *p == '.') ++p;
    struct SUnit {
        const char* name;
        double mm;
    };
    static const SUnit kUnits[] = {{"mm", 1}, {"cm", 10}, {"in", 25.4}};
    for (const SUnit& u : kUnits) {
        if (std::strncmp(p, u.name, 2) != 0) continue;
        char* end = nullptr;
        const double v = std::strtod(start, &end);
        if (end != p || p == start || !(v >= 0) || (positive && v == 0) || v * u.mm > kMaxLengthMm) return false;
        mm = v * u.mm;
        pixels = 0;
        p += 2;
        return true;
    }
    p = start;
    mm = 0;
    return positive ? ParseDimension(p, pixels) : ParseOffset(p, pixels);
}

// A length in pixels at `dpi`: rounded, a side 1 at least; past the limits saturated, so that
// the plan refuses it.
uint32_t PixelsOf(double mm, double dpi, bool side) {
    const double v = std::nearbyint(mm / 25.4 * dpi);
    const uint32_t px = v >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(v);
    return side && px == 0 ? 1 : px;
}

bool IsX(char c) { return c == 'x' || c == 'X'; }

// Python's round(): to the nearest, halves to even (the rounding mode's default).
double RoundHalfEven(double v) { return std::nearbyint(v); }

// Saturated at 2^32 - 1: a side past the limits is refused when the plan is judged.
uint32_t AtLeastOne(double v) { return v < 1 ? 1u : v >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(v); }

void Centering(EGravity g, double& cx, double& cy) {
    cx = 0.5, cy = 0.5;
    switch (g) {
        case EGravity::Center: break;
        case EGravity::Top: cy = 0; break;
        case EGravity::Bottom: cy = 1; break;
        case EGravity::Left: cx = 0; break;
        case EGravity::Right: cx = 1; break;
        case EGravity::TopLeft: cx = 0, cy = 0; break;
        case EGravity::TopRight: cx = 1, cy = 0; break;
        case EGravity::BottomLeft: cx = 0, cy = 1; break;
        case EGravity::BottomRight: cx = 1, cy = 1; break;
        case EGravity::Attention: break;  // centred where padded; a cut follows the point (Toward)
    }
}

struct SGravityName {
    const char* name;
    const char* alias;
    EGravity gravity;
};
constexpr SGravityName kGravities[] = {
    {"center", "centre", EGravity::Center},         {"top", "north", EGravity::Top},
    {"bottom", "south", EGravity::Bottom},          {"left", "west", EGravity::Left},
    {"right", "east", EGravity::Right},             {"top-left", "northwest", EGravity::TopLeft},
    {"top-right", "northeast", EGravity::TopRight}, {"bottom-left", "southwest", EGravity::BottomLeft},
    {"bottom-right", "southeast", EGravity::BottomRight}, {"attention", "interest", EGravity::Attention},
};

constexpr const char* kFitNames[] = {"contain", "cover", "fill", "none"};
static_assert(sizeof kFitNames / sizeof kFitNames[0] == kFitCount && sizeof kGravities / sizeof kGravities[0] == kGravityCount,
              "every fit and gravity has a name");

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The centering that puts a window of `window` on `size` around the point at fraction `at`,
// as far as the picture allows.
double Toward(double at, double size, double window) {
    if (size <= window) return 0.5;
    return std::min(1.0, std::max(0.0, (at * size - window / 2) / (size - window)));
}

// The placement of `size` pixels on `canvas` pixels, by the centering c: where the picture
// starts on the canvas when it is smaller, where the canvas starts on it when it is larger.
void Place(uint32_t size, uint32_t canvas, double c, uint32_t& placeAt, uint32_t& cutAt) {
    placeAt = cutAt = 0;
    if (size < canvas) placeAt = static_cast<uint32_t>(RoundHalfEven((canvas - size) * c));
    if (size > canvas) cutAt = static_cast<uint32_t>(RoundHalfEven((size - canvas) * c));
}

}  // namespace

bool HasLengths(const SGeometryRequest& g) {
    const SCrop& c = g.cropRect;
    return g.resize.widthMm > 0 || g.resize.heightMm > 0 ||
           (g.crop && (c.xMm > 0 || c.yMm > 0 || c.widthMm > 0 || c.heightMm > 0));
}

void ResolveLengths(SGeometryRequest& g, double xDpi, double yDpi) {
    SResize& r = g.resize;
    if (r.widthMm > 0) r.width = PixelsOf(r.widthMm, xDpi, true);
    if (r.heightMm > 0) r.height = PixelsOf(r.heightMm, yDpi, true);
    r.widthMm = r.heightMm = 0;
    SCrop& c = g.cropRect;
    if (c.widthMm > 0) c.width = PixelsOf(c.widthMm, xDpi, true);
    if (c.heightMm > 0) c.height = PixelsOf(c.heightMm, yDpi, true);
    if (c.xMm > 0) c.x = PixelsOf(c.xMm, xDpi, false);
    if (c.yMm > 0) c.y = PixelsOf(c.yMm, yDpi, false);
    c.xMm = c.yMm = c.widthMm = c.heightMm = 0;
}

namespace {

// A side of a size that is neither pixels nor a length, the range from its constant.
const char* Side(const char* side) {
    return KeptText(std::string("the ") + side + " is not a number of pixels from 1 to " + LimitText(kMaxDimension) +
                    " or a length in mm, cm or in (a size is WxH, Wx or xH)");
}

const char* CropPart(const char* part, int least) {
    return KeptText(std::string("the crop's ") + part + " is not a number of pixels from " + std::to_string(least) +
                    " to " + LimitText(kMaxDimension) + " or a length (WxH+X+Y)");
}

}  // namespace

// Each refusal names the part of the value that is wrong.
const char* ParseResize(const char* text, SResize& out) {
    if (!text || !*text) return KeptText("no size given: a size is WxH, Wx or xH, each side 1 to " + LimitText(kMaxDimension) +
                        " pixels or a length");
    SResize r;
    const char* p = text;
    if (!IsX(*p) && !ParseLength(p, true, r.width, r.widthMm))
        return Side("width");
    if (*p && !IsX(*p)) return "something other than an 'x' after the width (a size is WxH, Wx or xH)";
    if (*p) ++p;  // a width alone is Wx, as ImageMagick's geometry takes it
    if (*p && !ParseLength(p, true, r.height, r.heightMm))
        return Side("height");
    if (*p)
        return Side("height");
    if (r.width == 0 && r.height == 0 && r.widthMm == 0 && r.heightMm == 0)
        return "neither the width nor the height is given (a size is WxH, Wx or xH)";
    out = r;
    return nullptr;
}

const char* ParseCrop(const char* text, SCrop& out) {
    if (!text) return "no crop given: a crop is WxH+X+Y (width, height, left and top offsets in pixels)";
    SCrop c;
    const char* p = text;
    if (!ParseLength(p, true, c.width, c.widthMm))
        return CropPart("width", 1);
    if (!IsX(*p++)) return "no 'x' after the crop's width (WxH+X+Y)";
    if (!ParseLength(p, true, c.height, c.heightMm))
        return CropPart("height", 1);
    if (*p++ != '+') return "no '+X' after the crop's height: its left offset (WxH+X+Y)";
    if (!ParseLength(p, false, c.x, c.xMm))
        return CropPart("left offset", 0);
    if (*p++ != '+') return "no '+Y' after the crop's left offset: its top offset (WxH+X+Y)";
    if (!ParseLength(p, false, c.y, c.yMm) || *p)
        return CropPart("top offset", 0);
    out = c;
    return nullptr;
}

const char* ParseFit(const char* text, EFit& out) {
    for (size_t i = 0; text && i < sizeof kFitNames / sizeof kFitNames[0]; ++i)
        if (SameWord(text, kFitNames[i])) {
            out = static_cast<EFit>(i);
            return nullptr;
        }
    return "a fit is contain, cover, fill or none";
}

const char* ParseGravity(const char* text, EGravity& out) {
    for (const SGravityName& g : kGravities)
        if (text && (SameWord(text, g.name) || SameWord(text, g.alias))) {
            out = g.gravity;
            return nullptr;
        }
    return "a gravity is center, top, bottom, left, right, top-left, top-right, bottom-left, bottom-right or attention";
}

const char* RotationList() {
    static const std::string list = [] {
        std::string text;
        for (int degrees = 0; degrees <= kMaxRotation; degrees += kQuarterTurn)
            text += (text.empty() ? "" : " ") + std::to_string(degrees);
        return text;
    }();
    return list.c_str();
}

std::string RotationsText() { return ListInWords(RotationList()) + " (degrees clockwise)"; }

const char* ParseRotation(const char* text, ERotation& out) {
    for (int degrees = 0; text && degrees <= kMaxRotation; degrees += kQuarterTurn)
        if (std::to_string(degrees) == text) {
            out = static_cast<ERotation>(degrees);
            return nullptr;
        }
    return KeptText(std::string("a rotation is ") + RotationsText());
}

const char* ParseColour(const char* text, SColour& out) {
    const char* why = "a colour is white, black, #rrggbb or #rgb";
    if (!text) return why;
    if (SameWord(text, "white")) return out = SColour{255, 255, 255}, nullptr;
    if (SameWord(text, "black")) return out = SColour{0, 0, 0}, nullptr;
    if (text[0] != '#') return why;
    const size_t n = std::strlen(text + 1);
    if (n != 3 && n != 6) return why;
    int v[6] = {};
    for (size_t i = 0; i < n; ++i)
        if ((v[i] = HexDigit(text[1 + i])) < 0) return why;
    if (n == 3)
        out = SColour{static_cast<uint8_t>(v[0] * 17), static_cast<uint8_t>(v[1] * 17), static_cast<uint8_t>(v[2] * 17)};
    else
        out = SColour{static_cast<uint8_t>(v[0] * 16 + v[1]), static_cast<uint8_t>(v[2] * 16 + v[3]),
                   static_cast<uint8_t>(v[4] * 16 + v[5])};
    return nullptr;
}

const char* FitName(EFit fit) { return kFitNames[static_cast<int>(fit)]; }

const char* GravityName(EGravity gravity) {
    for (const SGravityName& g : kGravities)
        if (g.gravity == gravity) return g.name;
    return "center";
}

const char* GravityAlias(EGravity gravity) {
    for (const SGravityName& g : kGravities)
        if (g.gravity == gravity) return g.alias;
    return "centre";
}

bool SGeometryPlan::Crops() const {
    return source.left != 0 || source.top != 0 || source.width != inputWidth || source.height != inputHeight;
}

const char* PlanGeometry(uint32_t width, uint32_t height, const SGeometryRequest& request, SGeometryPlan& out) {
    if (width == 0 || height == 0) return "the picture is empty";
    SGeometryPlan plan;
    plan.inputWidth = width, plan.inputHeight = height;
    // The crop, clipped to the picture, as ImageMagick's -crop does.
    uint32_t x0 = 0, y0 = 0, w = width, h = height;
    if (request.crop) {
        const SCrop& c = request.cropRect;
        if (c.width == 0 || c.height == 0) return "the crop is empty";
        if (c.x >= width || c.y >= height) return "the crop lies outside the picture";
        x0 = c.x, y0 = c.y;
        w = static_cast<uint32_t>(std::min<uint64_t>(c.width, uint64_t{width} - c.x));
        h = static_cast<uint32_t>(std::min<uint64_t>(c.height, uint64_t{height} - c.y));
    }
    plan.source = SRegion{double(x0), double(y0), double(w), double(h)};
    plan.scaledWidth = plan.canvasWidth = w;
    plan.scaledHeight = plan.canvasHeight = h;
    double cx, cy;
    Centering(request.gravity, cx, cy);
    const uint32_t W = request.resize.width, H = request.resize.height;
    const bool both = W && H;
    if (W || H) {
        const EFit fit = request.fit;
        if (fit == EFit::None) {
            // the canvas: the sides given, the picture's own for a side left out
            const uint32_t cw = W ? W : w, ch = H ? H : h;
            if (request.gravity == EGravity::Attention) {
                cx = Toward(request.attentionX, w, cw);
                cy = Toward(request.attentionY, h, ch);
            }
            uint32_t cutX, cutY;
            Place(w, cw, cx, plan.placeX, cutX);
            Place(h, ch, cy, plan.placeY, cutY);
            const uint32_t takeW = std::min(w, cw), takeH = std::min(h, ch);
            plan.source = SRegion{double(x0 + cutX), double(y0 + cutY), double(takeW), double(takeH)};
            plan.scaledWidth = takeW, plan.scaledHeight = takeH;
            plan.canvasWidth = cw, plan.canvasHeight = ch;
        } else if (!both) {
            // ImageOps.contain's formula with the other side unbounded
            if (W)
                plan.scaledWidth = W, plan.scaledHeight = AtLeastOne(RoundHalfEven(double(h) / double(w) * W));
            else
                plan.scaledHeight = H, plan.scaledWidth = AtLeastOne(RoundHalfEven(double(w) / double(h) * H));
            plan.canvasWidth = plan.scaledWidth, plan.canvasHeight = plan.scaledHeight;
        } else if (fit == EFit::Fill) {
            plan.scaledWidth = plan.canvasWidth = W;
            plan.scaledHeight = plan.canvasHeight = H;
        } else if (fit == EFit::Contain) {
            // ImageOps.contain, then ImageOps.pad's placement
            const double imRatio = double(w) / double(h), destRatio = double(W) / double(H);
            uint32_t sw = W, sh = H;
            if (imRatio != destRatio) {
                if (imRatio > destRatio)
                    sh = AtLeastOne(RoundHalfEven(double(h) / double(w) * W));
                else
                    sw = AtLeastOne(RoundHalfEven(double(w) / double(h) * H));
            }
            plan.scaledWidth = sw, plan.scaledHeight = sh;
            plan.canvasWidth = W, plan.canvasHeight = H;
            if (sw != W) plan.placeX = static_cast<uint32_t>(RoundHalfEven(double(W - sw) * cx));
            else if (sh != H) plan.placeY = static_cast<uint32_t>(RoundHalfEven(double(H - sh) * cy));
        } else {
            // ImageOps.fit without bleed: the box in fractional pixels
            const double liveRatio = double(w) / double(h), outputRatio = double(W) / double(H);
            double cropW = w, cropH = h;
            if (liveRatio == outputRatio) {
            } else if (liveRatio >= outputRatio) {
                cropW = outputRatio * h;
            } else {
                cropH = w / outputRatio;
            }
            if (request.gravity == EGravity::Attention) {
                cx = Toward(request.attentionX, w, cropW);
                cy = Toward(request.attentionY, h, cropH);
            }
            const double left = (w - cropW) * cx, top = (h - cropH) * cy;
            plan.source = SRegion{x0 + left, y0 + top, cropW, cropH};
            plan.scaledWidth = plan.canvasWidth = W;
            plan.scaledHeight = plan.canvasHeight = H;
        }
    }
    const SRegion& s = plan.source;
    const bool whole = s.left == std::floor(s.left) && s.top == std::floor(s.top) && s.width == std::floor(s.width) &&
                       s.height == std::floor(s.height);
    plan.resample = !whole || s.width != plan.scaledWidth || s.height != plan.scaledHeight;
    plan.rotation = request.rotation;
    const bool sideways = request.rotation == ERotation::Quarter || request.rotation == ERotation::ThreeQuarters;
    plan.outputWidth = sideways ? plan.canvasHeight : plan.canvasWidth;
    plan.outputHeight = sideways ? plan.canvasWidth : plan.canvasHeight;
    out = plan;
    return nullptr;
}

void ResolutionAfter(const SGeometryPlan& plan, double xDpi, double yDpi, double& outX, double& outY) {
    const double x = plan.source.width > 0 ? xDpi * plan.scaledWidth / plan.source.width : 0;
    const double y = plan.source.height > 0 ? yDpi * plan.scaledHeight / plan.source.height : 0;
    const bool sideways = plan.rotation == ERotation::Quarter || plan.rotation == ERotation::ThreeQuarters;
    outX = sideways ? y : x;
    outY = sideways ? x : y;
}

unsigned ChooseDecodeScale(const SGeometryPlan& plan, bool nearestFilter) {
    if (!plan.resample || nearestFilter) return 1;
    for (unsigned scale = 8; scale > 1; scale /= 2)
        if (plan.source.width / scale >= 2.0 * plan.scaledWidth && plan.source.height / scale >= 2.0 * plan.scaledHeight)
            return scale;
    return 1;
}

SGeometryPlan PlanForDecodeScale(const SGeometryPlan& plan, unsigned scale) {
    SGeometryPlan p = plan;
    if (scale <= 1) return p;
    p.inputWidth = (plan.inputWidth + scale - 1) / scale;
    p.inputHeight = (plan.inputHeight + scale - 1) / scale;
    p.source = SRegion{plan.source.left / scale, plan.source.top / scale, plan.source.width / scale,
                       plan.source.height / scale};
    p.resample = true;
    return p;
}

}  // namespace tbd
