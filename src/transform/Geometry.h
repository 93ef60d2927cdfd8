// Where the pixels of a picture go on the way to a device: crop, fit or resize, place on a
// canvas, rotate. This file only computes rectangles (the stages that move the pixels are
// beside it), and it computes them exactly as Pillow's ImageOps places them, so that a user
// who knows those functions gets the same picture:
//
//   contain  (ImageOps.pad)   the whole picture, as large as fits; the rest of the canvas is
//                             padding, the picture placed by the gravity. The scaled side is
//                             round(h / w x W) (or the other way), rounded half to even, and
//                             the offset round((W - w') x g) with g = 0, 0.5 or 1.
//   cover    (ImageOps.fit)   the canvas filled: the largest part of the picture with the
//                             canvas's aspect ratio, a box in fractional pixels placed by the
//                             gravity, resampled to the canvas (the filter may reach pixels
//                             beyond the box, as Pillow's resize(box=) does).
//   fill                      the whole picture stretched to the canvas.
//   none                      no scaling: the picture cut or padded to the canvas by the gravity.
//
// With one side given (384x, x480) the other follows the aspect ratio (contain, cover and fill
// all mean that); with none the given side is the canvas's and the other the picture's own. A
// crop (whole pixels, clipped to the picture) comes first, rotation (clockwise) last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Colour.h"

namespace tbd {

enum class EFit { Contain, Cover, Fill, None };
enum class EGravity { Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight, Attention };
enum class ERotation { None = 0, Quarter = 90, Half = 180, ThreeQuarters = 270 };  // clockwise
constexpr int kMaxRotation = static_cast<int>(ERotation::ThreeQuarters);
constexpr int kQuarterTurn = static_cast<int>(ERotation::Quarter);
constexpr bool IsRotation(long degrees) { return degrees >= 0 && degrees <= kMaxRotation && degrees % kQuarterTurn == 0; }
// The rotations as the option table lists a few values ("0 90 180 270"), and as refusals write
// them ("0, 90, 180 or 270 (degrees clockwise)").
const char* RotationList();
std::string RotationsText();

// The resolutions taken and written, in dots per inch (a device's too).
constexpr unsigned kMinDpi = 1, kMaxDpi = 1000000;

// The longest length a size or crop takes (ten metres: far past any page or panel).
constexpr double kMaxLengthMm = 10000;

// --resize=WxH: 0 for a side left out; both 0 means no resizing. A side given as a length
// (50mm, 2.5cm, 2in) is in millimetres, its pixels 0 until the resolution turns it into
// them (ResolveLengths).
struct SResize {
    uint32_t width = 0;
    uint32_t height = 0;
    double widthMm = 0, heightMm = 0;
};

// --crop=WxH+X+Y, in the picture's pixels; each part may be a length as above instead.
struct SCrop {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    double xMm = 0, yMm = 0, widthMm = 0, heightMm = 0;
};

// Parsers of the options' values. Each returns null when `text` is valid (and sets `out`),
// or the reason it is not, in words naming the part that is wrong ("no 'x' after the width").
const char* ParseResize(const char* text, SResize& out);
const char* ParseCrop(const char* text, SCrop& out);
const char* ParseFit(const char* text, EFit& out);          // contain, cover, fill, none
const char* ParseGravity(const char* text, EGravity& out);  // center, top, top-left, ... or north, northwest, ...
const char* ParseRotation(const char* text, ERotation& out);  // 0, 90, 180, 270
const char* ParseColour(const char* text, SColour& out);    // white, black, #rrggbb, #rgb

// The names the parsers take, by the enums' order (for lists of the choices).
constexpr size_t kFitCount = 4, kGravityCount = 10;
const char* FitName(EFit fit);
const char* GravityName(EGravity gravity);
const char* GravityAlias(EGravity gravity);  // "north" for top, ...

struct SGeometryRequest {
    bool crop = false;
    SCrop cropRect;
    SResize resize;
    EFit fit = EFit::Contain;  // read when both sides are given, and for none with one side
    EGravity gravity = EGravity::Center;
    ERotation rotation = ERotation::None;
    // Attention: the point of most interest, as fractions of the (cropped) picture's sides
    // (Attention.h); a window that cuts is centred on it as far as the picture allows.
    double attentionX = 0.5, attentionY = 0.5;
};

// A rectangle in fractional pixels of the decoded picture.
struct SRegion {
    double left = 0, top = 0, width = 0, height = 0;
};

struct SGeometryPlan {
    uint32_t inputWidth = 0, inputHeight = 0;
    // The part of the picture taken: the crop, and within it the cover box. When `resample` is
    // false it is whole pixels and is copied as it is (a crop stage); otherwise the resampler
    // maps it onto scaledWidth x scaledHeight.
    SRegion source;
    bool resample = false;
    uint32_t scaledWidth = 0, scaledHeight = 0;
    // The scaled picture placed at (placeX, placeY) on a canvas of this size, padding around it
    // (contain and none); it covers the canvas exactly when the two sizes are equal.
    uint32_t canvasWidth = 0, canvasHeight = 0;
    uint32_t placeX = 0, placeY = 0;
    ERotation rotation = ERotation::None;
    uint32_t outputWidth = 0, outputHeight = 0;  // the canvas after rotation

    bool Pads() const { return canvasWidth != scaledWidth || canvasHeight != scaledHeight; }
    bool Crops() const;  // the source is less than the whole picture
};

// Whether any size or crop part is a length, and those lengths in pixels at xDpi x yDpi dots
// per inch (rounded; a side 1 at least).
bool HasLengths(const SGeometryRequest& request);
void ResolveLengths(SGeometryRequest& request, double xDpi, double yDpi);

// Plans the geometry of a picture of width x height. Null, or the reason it cannot be done
// ("the crop lies outside the picture").
const char* PlanGeometry(uint32_t width, uint32_t height, const SGeometryRequest& request, SGeometryPlan& out);

// The resolution of the planned output, so that the printed size stays true: each axis's dots
// per inch scaled as its pixels were (a 300-dpi picture resized to half its width is 150 dpi),
// and swapped by a quarter turn. A resolution of 0 (not known) stays 0.
void ResolutionAfter(const SGeometryPlan& plan, double xDpi, double yDpi, double& outX, double& outY);

// JPEG pictures can be decoded at 1/2, 1/4 or 1/8 of their size by the decoder's DCT scaling,
// far faster and in a fraction of the memory. The rule: the largest factor that leaves the
// source region at least twice the scaled size on both axes, so that the linear-light filter
// still does the last factor of two or more (the decoder averages coded values, not light,
// and sharpens a little; past a factor of two the resampler's result dominates). 1 when the
// plan does not resample, or for the nearest filter (whose pixels must be the picture's own).
unsigned ChooseDecodeScale(const SGeometryPlan& plan, bool nearestFilter);

// The same plan for the picture decoded at 1/scale: ceil(w / scale) x ceil(h / scale) pixels,
// decoded pixel i covering pixels [i x scale, (i + 1) x scale) of the full picture, so the
// source region is divided by the scale and the rest stays.
SGeometryPlan PlanForDecodeScale(const SGeometryPlan& plan, unsigned scale);

}  // namespace tbd
