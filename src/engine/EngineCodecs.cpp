#include "EngineCodecs.h"

#include "FormatCodecs.h"

namespace tbd {
namespace {

constexpr SPictureReader kReaders[] = {
    {"PNM", LooksLikePnm, ReadPnm},
#if defined(TBD_HAVE_PNG)
    {"PNG", LooksLikePng, ReadPng},
#endif
#if defined(TBD_HAVE_JPEG)
    {"JPEG", LooksLikeJpeg, ReadJpeg},
#endif
#if defined(TBD_HAVE_TIFF)
    {"TIFF", LooksLikeTiff, ReadTiff},
#endif
};

constexpr SPictureWriter kWriters[] = {
    {EOutputFormat::Pbm, "PBM", ".pbm", WritePbm},
#if defined(TBD_HAVE_PNG)
    {EOutputFormat::Png, "PNG", ".png", WritePng},
#endif
#if defined(TBD_HAVE_TIFF)
    {EOutputFormat::Tiff, "TIFF", ".tif.tiff", WriteTiff},
#endif
};

constexpr SCodecTable kCodecs = {kReaders, sizeof kReaders / sizeof kReaders[0], kWriters,
                                 sizeof kWriters / sizeof kWriters[0]};

}  // namespace

const SCodecTable& EngineCodecs() { return kCodecs; }

}  // namespace tbd
