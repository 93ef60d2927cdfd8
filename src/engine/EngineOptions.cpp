#include "EngineOptions.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Choices.h"
#include "Cpus.h"
#include "DeviceOptions.h"
#include "GrayLevels.h"
#include "KeptText.h"
#include "NameLists.h"
#include "OptionRows.h"
#include "OptionTable.h"
#include "PackedRows.h"
#include "PictureStages.h"
#include "SharpenStage.h"

namespace tbd {
namespace {

// The record as the 1.0 header declared it. Its fields keep their places in every later one.
struct SOptions10 {
    size_t size;
    uint64_t max_pixels;
    int method, gray, palette, invert, serpentine, depth, format, background;
    unsigned threads;
};

#define TBD_SAME_PLACE(field) \
    (offsetof(SOptions10, field) == offsetof(bmpdither_options, field) && \
     sizeof(SOptions10::field) == sizeof(bmpdither_options::field))
static_assert(TBD_SAME_PLACE(size) && TBD_SAME_PLACE(max_pixels) && TBD_SAME_PLACE(method) && TBD_SAME_PLACE(gray) &&
                  TBD_SAME_PLACE(palette) && TBD_SAME_PLACE(invert) && TBD_SAME_PLACE(serpentine) &&
                  TBD_SAME_PLACE(depth) && TBD_SAME_PLACE(format) && TBD_SAME_PLACE(background) &&
                  TBD_SAME_PLACE(threads),
              "the 1.0 fields keep their places");
#undef TBD_SAME_PLACE
// A field added later starts at or past the end of every released record, tail padding
// included: a caller's record of an older size covers none of it, whatever its padding holds
// (the reserved field fills 1.0's). Each release's record is frozen here as 1.0's is, with the
// same check for the fields after it.
static_assert(offsetof(bmpdither_options, reserved) + sizeof(unsigned) >= sizeof(SOptions10),
              "the fields after 1.0's start past a 1.0 record");

// A larger record is not one a caller has: its size is garbage.
constexpr size_t kMaxOptionsSize = 4096;

CStatus Bad(const char* why) { return CStatus::Fail(EStatus::BadOption, why); }

// A field is known when the caller's record reaches past it.
#define TBD_HAS_FIELD(o, field) ((o)->size >= offsetof(bmpdither_options, field) + sizeof((o)->field))

// The bytes of a newer caller's record past the fields known here are its own fields: they
// must hold their defaults, zero.
bool NewerFieldsUnset(const bmpdither_options* o) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(o);
    for (size_t i = sizeof(bmpdither_options); i < o->size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// The caller's record as this version's, the fields its size does not cover at their
// defaults (0). Every field after 1.0's starts past the end of 1.0's record, so none of them
// is covered in part.
bmpdither_options Covered(const bmpdither_options* o) {
    bmpdither_options full;
    std::memset(&full, 0, sizeof full);
    if (o != nullptr) std::memcpy(&full, o, o->size < sizeof full ? o->size : sizeof full);
    full.size = sizeof full;
    return full;
}

// A length in millimetres a field may hold (NaN not).
bool Length(double mm) { return mm >= 0 && mm <= kMaxLengthMm; }

// The picture stages' fields (the device's already in them) as the stages' request.
CStatus StagesFrom(const bmpdither_options& f, SStageRequest& out) {
    SStageRequest r;
    if (f.resize_width > kMaxDimension || f.resize_height > kMaxDimension)
        return Bad(("a side of the size to resize to is at most " + LimitText(kMaxDimension) + " pixels").c_str());
    r.geometry.resize.width = f.resize_width;
    r.geometry.resize.height = f.resize_height;
    if (!Length(f.resize_width_mm) || !Length(f.resize_height_mm) || !Length(f.crop_x_mm) || !Length(f.crop_y_mm) ||
        !Length(f.crop_width_mm) || !Length(f.crop_height_mm))
        return Bad(("a length is 0 to " + LimitText(kMaxLengthMm) + " mm").c_str());
    r.geometry.resize.widthMm = f.resize_width_mm;
    r.geometry.resize.heightMm = f.resize_height_mm;
    r.lengthsDpi = f.dpi;
    r.geometry.fit = f.fit == BMPDITHER_FIT_AUTO ? EFit::Contain : static_cast<EFit>(f.fit - BMPDITHER_FIT_CONTAIN);
    r.geometry.gravity = static_cast<EGravity>(f.gravity);
    r.filter = static_cast<EFilter>(f.filter);
    if (f.pad != 0) {
        if ((f.pad >> 24) != 1) return Bad("the padding's colour is 0 (white) or BMPDITHER_PAD_RGB(r, g, b)");
        r.pad = SColour{static_cast<uint8_t>(f.pad >> 16), static_cast<uint8_t>(f.pad >> 8), static_cast<uint8_t>(f.pad)};
    }
    const bool cropLengths = f.crop_width_mm > 0 || f.crop_height_mm > 0 || f.crop_x_mm > 0 || f.crop_y_mm > 0;
    if (f.crop_width != 0 || f.crop_height != 0 || f.crop_x != 0 || f.crop_y != 0 || cropLengths) {
        if ((f.crop_width == 0 && f.crop_width_mm == 0) || (f.crop_height == 0 && f.crop_height_mm == 0))
            return Bad("a crop needs its width and height");
        if (f.crop_width > kMaxDimension || f.crop_height > kMaxDimension || f.crop_x > kMaxDimension ||
            f.crop_y > kMaxDimension)
            return Bad(("a crop's sides and offsets are at most " + LimitText(kMaxDimension) + " pixels").c_str());
        r.geometry.crop = true;
        r.geometry.cropRect = SCrop{f.crop_x,    f.crop_y,    f.crop_width,     f.crop_height,
                                    f.crop_x_mm, f.crop_y_mm, f.crop_width_mm, f.crop_height_mm};
    }
    r.geometry.rotation = static_cast<ERotation>(f.rotate);
    r.tone.curve.brightness = f.brightness;
    r.tone.curve.contrast = f.contrast;
    r.tone.curve.gamma = f.gamma == 0 ? 1 : f.gamma;
    r.tone.curve.dotGain = f.dot_gain;
    r.tone.normalize = f.normalize != 0 || f.tone == BMPDITHER_TONE_AUTO;
    r.tone.autoGamma = f.tone == BMPDITHER_TONE_AUTO;
    r.tone.sharpen = f.sharpen;
    out = r;
    return CStatus::Success();
}

// The share of the error in 1024ths, given to the kernels in their 1/65536 (kFullStrength).
constexpr uint32_t kStrengthDen = 1024;

// Gray levels, colours and their halftoning, after the rest: a palette that is a ramp of gray
// levels is those levels, and two of them black and white.
CStatus PaletteOptions(const bmpdither_options& f, SJobOptions& job) {
    uint32_t levels = kMinLevels;  // black and white
    if (f.levels != 0) levels = f.levels;
    const bool hasColours = f.colours != nullptr;
    const bool hasMeasured = f.measured_colours != nullptr;
    const uint32_t count = f.colour_count;
    if (!hasColours && (hasMeasured || count != 0)) return Bad("measured colours or a colour count without the colours");
    SDevicePalette& p = job.palette;
    p = SDevicePalette{};
    if (hasColours) {
        if (f.levels != 0) return Bad("give gray levels or colours, not both");
        if (count < kMinPaletteColours || count > kMaxPaletteColours) return Bad(("a palette must have " + LimitText(kMinPaletteColours) + " to " + LimitText(kMaxPaletteColours) + " colours").c_str());
        p.count = count;
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* n = f.colours + 3 * k;
            const uint8_t* m = hasMeasured ? f.measured_colours + 3 * k : n;
            p.native[k] = SColour{n[0], n[1], n[2]};
            p.measured[k] = SColour{m[0], m[1], m[2]};
        }
        const uint32_t ramp = GrayRampLevels(p);
        job.colours = ramp == 0;
        if (ramp != 0) levels = ramp;
    }
    if (!job.colours) {
        p = SDevicePalette{};
        if (levels > 2) {
            p.count = levels;
            for (uint32_t k = 0; k < levels; ++k) {
                const uint8_t v = LevelGray(k, levels);
                p.native[k] = p.measured[k] = SColour{v, v, v};
            }
        }
    }
    job.halftone.levels = job.colours ? 2 : levels;
    job.halftone.levelNumbers = levels > 2;
    job.halftone.rule = job.image.gray;
    // Many gray levels lie closer in the dark than a level of light resolves (of 16, sRGB 17 is
    // light 1.4 of 255, and sRGB 1 to 16 are light 0 or 1): their rows hold luminance coded as
    // sRGB, which the halftone moves onto its levels in light.
    if (!job.colours && levels >= kCodedLightLevels && job.image.gray == EGrayRule::Linear)
        job.image.gray = job.halftone.rule = EGrayRule::LinearCoded;
    job.match = static_cast<EMatchSpace>(f.match);
    job.gamut = static_cast<EGamut>(f.gamut);
    const double s = f.strength;
    if (s == BMPDITHER_STRENGTH_NONE) {
        job.halftone.strength = 0;
    } else {
        job.halftone.strength = (s == 0 ? kStrengthDen : static_cast<uint32_t>(s * kStrengthDen + 0.5)) *
                                (kFullStrength / kStrengthDen);
    }
    job.pixelForm = f.pixel_form;
    if (f.planes != 0) {
        EInk roles[kMaxPaletteColours];
        if (!job.colours || !TwoInkRoles(p, roles))
            return Bad("two planes are for palettes of black, white and one colour (bwr, bwy)");
        job.planes = true;
    }
    if (f.set_bits == BMPDITHER_SET_BITS_PAPER && p.count != 0 && !job.planes)
        return Bad("what a set bit means is chosen for black and white and two planes: a palette's indices are its own");
    job.setBitIsPaper = f.set_bits == BMPDITHER_SET_BITS_PAPER;
    const SMethod* m = job.halftone.method;
    const bool full = job.halftone.strength >= kFullStrength;
    if (m != nullptr && m->moduleRule && (p.count != 0 || !full))
        return Bad("the module's method makes black and white at full strength only; bayer8 is its 8x8 matrix for levels, "
                   "colours and strengths");
    if (job.colours && job.halftone.invert)
        return Bad("inverting is for black and white and gray levels: a palette's colours are its own");
    return CStatus::Success();
}

}  // namespace

void InitOptions(bmpdither_options* options, size_t size) {
    if (options == nullptr) return;
    std::memset(options, 0, size);
    if (size >= offsetof(bmpdither_options, size) + sizeof options->size) options->size = size;
}

size_t OptionsSize10() { return sizeof(SOptions10); }

CStatus JobOptionsFrom(const bmpdither_options* o, SJobOptions& out) {
    SJobOptions job;
    job.image.limits = SLimits::Streamed();
    unsigned threads = 0;
    if (o != nullptr) {
        if (!TBD_HAS_FIELD(o, max_pixels))
            return Bad("the options' size is too small; call bmpdither_options_init");
        if (o->size > kMaxOptionsSize) return Bad("the options' size is not that of an options record");
        if (!NewerFieldsUnset(o)) return Bad("an option that this version of the library does not know is set");
        // every number and choice one its row takes, in the words the setter refuses it with
        std::string why;
        if (!RecordValuesTaken(Covered(o), why)) return Bad(why.c_str());
        job.image.limits = SLimits::Streamed(o->max_pixels);
        if (TBD_HAS_FIELD(o, method)) job.halftone.method = &MethodAt(static_cast<size_t>(o->method));
        if (TBD_HAS_FIELD(o, gray)) job.image.gray = static_cast<EGrayRule>(o->gray);
        if (TBD_HAS_FIELD(o, palette)) job.image.paletteColours = o->palette == BMPDITHER_PALETTE_COLOUR;
        if (TBD_HAS_FIELD(o, invert)) job.halftone.invert = o->invert != 0;
        if (TBD_HAS_FIELD(o, serpentine)) job.halftone.serpentine = o->serpentine != 0;
        if (TBD_HAS_FIELD(o, depth)) job.depth = o->depth;
        if (TBD_HAS_FIELD(o, format)) job.format = static_cast<EFormat>(o->format);
        if (TBD_HAS_FIELD(o, background)) job.blackBackground = o->background == BMPDITHER_BACKGROUND_BLACK;
        if (TBD_HAS_FIELD(o, threads)) threads = o->threads;
    }
    // The fields after 1.0's, and the device that sets some of them.
    bmpdither_options f = Covered(o);
    if (f.device != 0) {
        CStatus st = ApplyDevice(BuiltInDevices()[static_cast<size_t>(f.device - 1)], f);
        if (!st.ok()) return st;
    }
    job.dpi = f.dpi;
    job.strict = f.strict != 0;
    job.feedLines = f.feed == 0 ? -1 : f.feed == BMPDITHER_FEED_NONE ? 0 : f.feed;
    job.cut = f.cut != 0;
    // the halftone's gray rule is the job's own, whatever rule the stages convert by
    CStatus st = PaletteOptions(f, job);
    if (!st.ok()) return st;
    SStageRequest stages;
    if (!(st = StagesFrom(f, stages)).ok()) return st;
    stages.limits = job.image.limits;
    if (f.verbose != 0) stages.tone.notes = job.warnings;
    if (stages.Any()) {
        job.stages = std::make_shared<CPictureStages>(stages, job.image.gray, job.colours);
        job.image.gray = CPictureStages::ConversionRule(job.image.gray);
    }
    // 0: the processors this process may run on; each stage then takes what the picture
    // keeps busy.
    job.halftone.threads = threads == 0 ? AvailableCpus() : threads;
    out = job;
    return CStatus::Success();
}

}  // namespace tbd
