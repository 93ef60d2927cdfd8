#include "Choices.h"

#include <cstring>

#include "DeviceTable.h"
#include "FormatTable.h"
#include "Geometry.h"
#include "GrayRules.h"
#include "NameLists.h"
#include "Methods.h"
#include "ColourSpaces.h"
#include "GamutMap.h"
#include "PalettePresets.h"
#include "Resampler.h"
#include "bmpdither.h"

namespace tbd {
namespace {

template <size_t N>
constexpr size_t CountOf(const SChoice (&)[N]) {
    return N;
}

constexpr SChoice kGray[] = {
    {"mean", "", "(b + g + r) / 3, truncated: the three channels weigh the same (the default)"},
    {"rec601", "", "0.299 r + 0.587 g + 0.114 b, rounded: the luma of television and JPEG"},
    {"rec709", "", "0.2126 r + 0.7152 g + 0.0722 b, rounded: the luma of sRGB's primaries"},
    {"linear", "", "luminance in linear light, dithered in linear light: the brightness the eye sees"},
};
static_assert(BMPDITHER_GRAY_MEAN == static_cast<int>(EGrayRule::Mean) &&
                  BMPDITHER_GRAY_REC601 == static_cast<int>(EGrayRule::Rec601) &&
                  BMPDITHER_GRAY_REC709 == static_cast<int>(EGrayRule::Rec709) &&
                  BMPDITHER_GRAY_LINEAR == static_cast<int>(EGrayRule::Linear) && CountOf(kGray) == 4,
              "the gray rules' numbers are the rules'");

constexpr SChoice kPalette[] = {
    {"index", "", "an 8-bit palette picture's index is its gray level, whatever colour it holds (the default)"},
    {"colour", "color", "the palette's colours give the gray, as for every other picture"},
};
static_assert(BMPDITHER_PALETTE_INDEX == 0 && BMPDITHER_PALETTE_COLOUR == 1, "palette rules");

constexpr SChoice kBackground[] = {
    {"white", "", "transparent pixels show white paper (the default)"},
    {"black", "", "transparent pixels show black"},
};
static_assert(BMPDITHER_BACKGROUND_WHITE == 0 && BMPDITHER_BACKGROUND_BLACK == 1, "backgrounds");

// The fits' descriptions in the order of their names (Geometry.h), after "auto".
constexpr const char* kFitDescriptions[] = {
    "the whole picture, as large as fits the size, the rest padding",
    "the size filled, what sticks out cut off (by the gravity)",
    "the picture stretched to the size",
    "not scaled: cut or padded to the size (by the gravity)",
};
static_assert(BMPDITHER_FIT_AUTO == 0 && BMPDITHER_FIT_CONTAIN == 1 + static_cast<int>(EFit::Contain) &&
                  BMPDITHER_FIT_COVER == 1 + static_cast<int>(EFit::Cover) &&
                  BMPDITHER_FIT_FILL == 1 + static_cast<int>(EFit::Fill) &&
                  BMPDITHER_FIT_NONE == 1 + static_cast<int>(EFit::None) &&
                  sizeof kFitDescriptions / sizeof kFitDescriptions[0] == kFitCount,
              "fits: 0 is auto, then the fits' own order");
static_assert(BMPDITHER_GRAVITY_CENTER == static_cast<int>(EGravity::Center) &&
                  BMPDITHER_GRAVITY_TOP == static_cast<int>(EGravity::Top) &&
                  BMPDITHER_GRAVITY_BOTTOM == static_cast<int>(EGravity::Bottom) &&
                  BMPDITHER_GRAVITY_LEFT == static_cast<int>(EGravity::Left) &&
                  BMPDITHER_GRAVITY_RIGHT == static_cast<int>(EGravity::Right) &&
                  BMPDITHER_GRAVITY_TOP_LEFT == static_cast<int>(EGravity::TopLeft) &&
                  BMPDITHER_GRAVITY_TOP_RIGHT == static_cast<int>(EGravity::TopRight) &&
                  BMPDITHER_GRAVITY_BOTTOM_LEFT == static_cast<int>(EGravity::BottomLeft) &&
                  BMPDITHER_GRAVITY_BOTTOM_RIGHT == static_cast<int>(EGravity::BottomRight) &&
                  BMPDITHER_GRAVITY_ATTENTION == static_cast<int>(EGravity::Attention) && kGravityCount == 10,
              "gravities");
constexpr const char* kFilterDescriptions[] = {
    "Lanczos-3 in linear light: sharp (the default)",
    "Mitchell-Netravali (B = C = 1/3) in linear light: softer, without ringing",
    "the mean of the area each pixel covers, in linear light",
    "the nearest pixel: pixel art stays sharp",
};
static_assert(BMPDITHER_FILTER_LANCZOS == static_cast<int>(EFilter::Lanczos) &&
                  BMPDITHER_FILTER_MITCHELL == static_cast<int>(EFilter::Mitchell) &&
                  BMPDITHER_FILTER_BOX == static_cast<int>(EFilter::Box) &&
                  BMPDITHER_FILTER_NEAREST == static_cast<int>(EFilter::Nearest) &&
                  sizeof kFilterDescriptions / sizeof kFilterDescriptions[0] == kFilterCount,
              "filters");

size_t FitsCount() { return kFitCount + 1; }
SChoice FitAtChoice(size_t i) {
    if (i == 0) return {"auto", "", "contain, or the device's fit"};
    return {FitName(static_cast<EFit>(i - 1)), "", kFitDescriptions[i - 1]};
}
size_t GravitiesCount() { return kGravityCount; }
constexpr const char* kGravityDescriptions[] = {
    "in the middle (the default)", "at the top edge, centred across", "at the bottom edge, centred across",
    "at the left edge, centred down", "at the right edge, centred down", "in the top left corner",
    "in the top right corner", "in the bottom left corner", "in the bottom right corner",
    "where the picture has the most detail (edges, saturation, skin tones) when it is cut; in the middle when padded",
};
static_assert(sizeof kGravityDescriptions / sizeof kGravityDescriptions[0] == kGravityCount, "every gravity described");
SChoice GravityAtChoice(size_t i) {
    const EGravity g = static_cast<EGravity>(i);
    return {GravityName(g), GravityAlias(g), kGravityDescriptions[i]};
}
size_t FiltersCount() { return kFilterCount; }
SChoice FilterAtChoice(size_t i) { return {FilterName(static_cast<EFilter>(i)), "", kFilterDescriptions[i]}; }
// 0 is none; the others are the built-in devices' rows, in order.
size_t DevicesCount() { return BuiltInDevices().size() + 1; }
SChoice DeviceAtChoice(size_t i) {
    if (i == 0) return {"none", "", "no device: the picture's own size and resolution"};
    const SDevice& d = BuiltInDevices()[i - 1];
    return {d.name.c_str(), "", d.description.c_str()};
}
constexpr SChoice kMatch[] = {
    {"linear", "", "linear-light red, green and blue, where the errors are measured (the default)"},
    {"oklab", "", "Oklab: distances as the eye sees them (choosing only: the error stays in light)"},
    {"srgb", "", "the sRGB values as they are (choosing only: the error stays in light)"},
};
static_assert(BMPDITHER_MATCH_OKLAB == static_cast<int>(EMatchSpace::Oklab) &&
                  BMPDITHER_MATCH_LINEAR == static_cast<int>(EMatchSpace::Linear) &&
                  BMPDITHER_MATCH_SRGB == static_cast<int>(EMatchSpace::Srgb) && CountOf(kMatch) == 3,
              "the match spaces' numbers are the spaces'");

constexpr SChoice kGamut[] = {
    {"map", "", "colours the inks cannot mix moved into their gamut, lightness and hue kept (the default)"},
    {"clip", "", "each channel clamped to 0..1 only"},
};
static_assert(BMPDITHER_GAMUT_MAP == static_cast<int>(EGamut::Map) &&
                  BMPDITHER_GAMUT_CLIP == static_cast<int>(EGamut::Clip) && CountOf(kGamut) == 2,
              "the gamut treatments' numbers are the treatments'");

constexpr SChoice kTone[] = {
    {"given", "none", "the tone options as they are (the default)"},
    {"auto", "", "normalize, and a gamma (0.6 to 1.8) that puts the picture's median at mid-gray"},
};
static_assert(BMPDITHER_TONE_GIVEN == 0 && BMPDITHER_TONE_AUTO == 1 && CountOf(kTone) == 2, "tone choices");

constexpr SChoice kPixelForm[] = {
    {"levels", "", "a byte a pixel: 0 and 255, each gray level's gray, a colour's index (the default)"},
    {"indices", "index", "a byte a pixel: the level's number or the colour's index"},
    {"packed", "", "the indices packed into 1, 2, 4 or 8 bits, rows padded to a byte"},
};
static_assert(BMPDITHER_FORM_LEVELS == 0 && BMPDITHER_FORM_INDICES == 1 && BMPDITHER_FORM_PACKED == 2, "pixel forms");

constexpr SChoice kSetBits[] = {
    {"ink", "", "a set bit is ink: black, or a plane's ink, is 1 (the default)"},
    {"paper", "", "a set bit is paper: white is 1, black and a plane's ink 0"},
};
static_assert(BMPDITHER_SET_BITS_INK == 0 && BMPDITHER_SET_BITS_PAPER == 1, "set bits");

template <const SChoice* Rows, size_t N>
struct SStatic {
    static size_t Count() { return N; }
    static SChoice At(size_t i) { return Rows[i]; }
};

size_t MethodsCount() { return MethodCount(); }
SChoice MethodAtChoice(size_t i) { return {MethodAt(i).name, "", MethodAt(i).description}; }

// 0 is "auto"; the others are the format table's rows, by number.
size_t FormatsCount() { return EngineFormats().count + 1; }
SChoice FormatAtChoice(size_t i) {
    if (i == 0) return {"auto", "", "by the output name's extension, else BMP"};
    const SPictureFormat* f = FormatById(EngineFormats(), static_cast<EFormat>(i));
    return {f->key, f->aliases, f->description};
}

size_t PresetsCount() { return PalettePresetCount(); }
SChoice PresetAtChoice(size_t i) { return {PalettePresetAt(i).name, "", PalettePresetAt(i).description}; }

constexpr SChoiceList kMethodList = {"method", MethodsCount, MethodAtChoice};
constexpr SChoiceList kGrayList = {"gray", SStatic<kGray, CountOf(kGray)>::Count, SStatic<kGray, CountOf(kGray)>::At};
constexpr SChoiceList kPaletteList = {"palette", SStatic<kPalette, CountOf(kPalette)>::Count,
                                      SStatic<kPalette, CountOf(kPalette)>::At};
constexpr SChoiceList kBackgroundList = {"background", SStatic<kBackground, CountOf(kBackground)>::Count,
                                         SStatic<kBackground, CountOf(kBackground)>::At};
constexpr SChoiceList kFormatList = {"format", FormatsCount, FormatAtChoice};
constexpr SChoiceList kFitList = {"fit", FitsCount, FitAtChoice};
constexpr SChoiceList kGravityList = {"gravity", GravitiesCount, GravityAtChoice};
constexpr SChoiceList kFilterList = {"filter", FiltersCount, FilterAtChoice};
constexpr SChoiceList kDeviceList = {"device", DevicesCount, DeviceAtChoice};
constexpr SChoiceList kMatchList = {"match", SStatic<kMatch, CountOf(kMatch)>::Count, SStatic<kMatch, CountOf(kMatch)>::At};
constexpr SChoiceList kGamutList = {"gamut", SStatic<kGamut, CountOf(kGamut)>::Count, SStatic<kGamut, CountOf(kGamut)>::At};
constexpr SChoiceList kToneList = {"tone", SStatic<kTone, CountOf(kTone)>::Count, SStatic<kTone, CountOf(kTone)>::At};
constexpr SChoiceList kPixelFormList = {"pixel_form", SStatic<kPixelForm, CountOf(kPixelForm)>::Count,
                                        SStatic<kPixelForm, CountOf(kPixelForm)>::At};
constexpr SChoiceList kColoursList = {"colours", PresetsCount, PresetAtChoice};
constexpr SChoiceList kSetBitsList = {"set_bits", SStatic<kSetBits, CountOf(kSetBits)>::Count,
                                      SStatic<kSetBits, CountOf(kSetBits)>::At};
const SChoiceList* const kLists[] = {&kMethodList, &kGrayList,   &kPaletteList, &kBackgroundList,
                                     &kFormatList, &kFitList,    &kGravityList, &kFilterList,
                                     &kDeviceList, &kMatchList,  &kPixelFormList, &kColoursList, &kGamutList, &kToneList,
                                     &kSetBitsList};

}  // namespace

const SChoiceList* FindChoices(const char* option) {
    if (option == nullptr) return nullptr;
    for (const SChoiceList* list : kLists)
        if (std::strcmp(list->option, option) == 0) return list;
    return nullptr;
}

int ChoiceFromName(const SChoiceList& list, const char* name) {
    if (name == nullptr || *name == '\0') return -1;
    const std::string want = LowerAscii(name);
    for (size_t i = 0; i < list.count(); ++i) {
        const SChoice c = list.at(i);
        if (want == c.name || NameListHas(c.aliases, want)) return static_cast<int>(i);
    }
    return -1;
}

bool IsChoice(const SChoiceList& list, int value) { return value >= 0 && static_cast<size_t>(value) < list.count(); }

const SChoiceList& MethodChoices() { return kMethodList; }
const SChoiceList& GrayChoices() { return kGrayList; }
const SChoiceList& PaletteChoices() { return kPaletteList; }
const SChoiceList& BackgroundChoices() { return kBackgroundList; }
const SChoiceList& FormatChoices() { return kFormatList; }
const SChoiceList& FitChoices() { return kFitList; }
const SChoiceList& GravityChoices() { return kGravityList; }
const SChoiceList& FilterChoices() { return kFilterList; }
const SChoiceList& DeviceChoices() { return kDeviceList; }
const SChoiceList& MatchChoices() { return kMatchList; }
const SChoiceList& GamutChoices() { return kGamutList; }
const SChoiceList& PixelFormChoices() { return kPixelFormList; }
const SChoiceList& SetBitsChoices() { return kSetBitsList; }

}  // namespace tbd
