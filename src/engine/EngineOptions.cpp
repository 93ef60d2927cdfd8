#include "EngineOptions.h"

#include <cstddef>
#include <thread>

namespace tbd {
namespace {

CStatus Bad(const char* why) { return CStatus::Fail(EStatus::Unsupported, why); }

constexpr unsigned kMaxDpi = 1000000;

// A field is known when the caller's struct reaches past it.
#define TBD_HAS_FIELD(o, field) ((o)->size >= offsetof(bmpdither_options, field) + sizeof((o)->field))

}  // namespace

CStatus JobOptionsFrom(const bmpdither_options* o, SJobOptions& out) {
    SJobOptions job;
    unsigned threads = 0;
    if (o != nullptr) {
        if (!TBD_HAS_FIELD(o, max_pixels))
            return CStatus::Fail(EStatus::Internal, "the options' size is too small; call bmpdither_options_init");
        job.image.limits = SLimits::WithMaxPixels(o->max_pixels);
        if (TBD_HAS_FIELD(o, method)) {
            if (o->method < 0 || static_cast<size_t>(o->method) >= MethodCount()) return Bad("unknown halftoning method");
            job.halftone.method = &MethodAt(static_cast<size_t>(o->method));
        }
        if (TBD_HAS_FIELD(o, gray)) {
            switch (o->gray) {
                case BMPDITHER_GRAY_MEAN: job.image.gray = EGrayRule::Mean; break;
                case BMPDITHER_GRAY_REC601: job.image.gray = EGrayRule::Rec601; break;
                case BMPDITHER_GRAY_REC709: job.image.gray = EGrayRule::Rec709; break;
                case BMPDITHER_GRAY_LINEAR: job.image.gray = EGrayRule::Linear; break;
                default: return Bad("unknown gray rule");
            }
        }
        if (TBD_HAS_FIELD(o, palette)) {
            if (o->palette != BMPDITHER_PALETTE_INDEX && o->palette != BMPDITHER_PALETTE_COLOUR)
                return Bad("unknown palette rule");
            job.image.paletteColours = o->palette == BMPDITHER_PALETTE_COLOUR;
        }
        if (TBD_HAS_FIELD(o, invert)) job.halftone.invert = o->invert != 0;
        if (TBD_HAS_FIELD(o, serpentine)) job.halftone.serpentine = o->serpentine != 0;
        if (TBD_HAS_FIELD(o, depth)) {
            if (o->depth != 0 && o->depth != 1 && o->depth != 8) return Bad("the output depth must be 1 or 8");
            job.depth = o->depth;
        }
        if (TBD_HAS_FIELD(o, format)) {
            switch (o->format) {
                case BMPDITHER_FORMAT_AUTO: job.format = EOutputFormat::Auto; break;
                case BMPDITHER_FORMAT_BMP: job.format = EOutputFormat::Bmp; break;
                case BMPDITHER_FORMAT_PNG: job.format = EOutputFormat::Png; break;
                case BMPDITHER_FORMAT_PBM: job.format = EOutputFormat::Pbm; break;
                case BMPDITHER_FORMAT_TIFF: job.format = EOutputFormat::Tiff; break;
                case BMPDITHER_FORMAT_JPEG: return Bad("JPEG is read, never written: its losses would blur the dots");
                default: return Bad("unknown output format");
            }
        }
        if (TBD_HAS_FIELD(o, background)) {
            if (o->background != BMPDITHER_BACKGROUND_WHITE && o->background != BMPDITHER_BACKGROUND_BLACK)
                return Bad("unknown background");
            job.blackBackground = o->background == BMPDITHER_BACKGROUND_BLACK;
        }
        if (TBD_HAS_FIELD(o, threads)) threads = o->threads;
        if (TBD_HAS_FIELD(o, dpi)) {
            if (o->dpi > kMaxDpi) return Bad("the resolution must be 1 to 1000000 dpi, or 0 for the input's own");
            job.dpi = o->dpi;
        }
    }
    if (threads == 0) threads = std::thread::hardware_concurrency();
    job.halftone.threads = threads == 0 ? 1 : threads;
    out = job;
    return CStatus::Success();
}

}  // namespace tbd
