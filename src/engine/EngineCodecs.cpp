/*
 * Gathers the picture readers and writers of this build into one constant table. BMP and PNM are
 * always in it; PNG, JPEG and TIFF entries depend on the build's TBD_HAVE macros. The readers of
 * those three decode a whole gray plane, which PlaneRows wraps so that it is read as rows like the
 * others.
 */
#include "EngineCodecs.h"

#include <new>

#include "FormatCodecs.h"
#include "MemoryRows.h"

namespace tbd {
namespace {

// A reader that delivers a whole gray plane, as rows.
template <CStatus (*Read)(CByteSource&, const SReadOptions&, SGrayPlane&)>
CStatus PlaneRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out) {
    SGrayPlane plane;
    CStatus st = Read(src, options, plane);
    if (!st.ok()) return st;
    // With nothrow a failed allocation comes back as null and is returned as a status.
    std::unique_ptr<CMemoryRowReader> r(new (std::nothrow) CMemoryRowReader(std::move(plane)));
    if (!r) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the reader");
    r->MarkToned();
    out = std::move(r);
    return st;
}

constexpr SPictureReader kReaders[] = {
    kBmpReader,
    {"PNM", LooksLikePnm, OpenPnmRows},
#if defined(TBD_HAVE_PNG)
    {"PNG", LooksLikePng, PlaneRows<ReadPng>},
#endif
#if defined(TBD_HAVE_JPEG)
    {"JPEG", LooksLikeJpeg, PlaneRows<ReadJpeg>},
#endif
#if defined(TBD_HAVE_TIFF)
    {"TIFF", LooksLikeTiff, PlaneRows<ReadTiff>},
#endif
};

constexpr SPictureWriter kWriters[] = {
    kBmpWriter,
    {EOutputFormat::Pbm, "PBM", ".pbm", OpenPbmWriter},
#if defined(TBD_HAVE_PNG)
    {EOutputFormat::Png, "PNG", ".png", OpenPngWriter},
#endif
#if defined(TBD_HAVE_TIFF)
    {EOutputFormat::Tiff, "TIFF", ".tif.tiff", OpenTiffWriter},
#endif
};

// The counts are taken from the arrays, so they follow whichever entries the build includes.
constexpr SCodecTable kCodecs = {kReaders, sizeof kReaders / sizeof kReaders[0], kWriters,
                                 sizeof kWriters / sizeof kWriters[0]};

}  // namespace

const SCodecTable& EngineCodecs() { return kCodecs; }

}  // namespace tbd
