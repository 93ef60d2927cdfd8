// TIFF through libtiff: strips and tiles; no compression, LZW, Deflate, PackBits, JPEG and
// CCITT G3/G4; 1 to 16 bits a sample; gray, palette, RGB, CMYK and YCbCr; planes contiguous
// or separate; either byte order. Only the first page of a file is read. Samples go through
// libtiff's RGBA reader, a band of rows at a time, and then to gray.
// Written: 1 bit per pixel, CCITT Group 4, white as 0 (as fax and document systems keep it).
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FormatCodecs.h"

namespace tbd {
namespace {

constexpr uint32_t kBandRows = 64;

// The first error libtiff reports for one file, kept with the file's handle; warnings are
// dropped (libtiff would print them).
struct SMessages {
    char first[160] = {};
};

int OnError(TIFF*, void* user, const char* /*module*/, const char* fmt, va_list ap) {
    SMessages* m = static_cast<SMessages*>(user);
    if (m->first[0] == '\0') std::vsnprintf(m->first, sizeof m->first, fmt, ap);
    return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// --- Reading through a byte source

struct SReader {
    CByteSource* src;
    uint64_t pos;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
    SReader& r = *static_cast<SReader*>(h);
    if (n < 0) return -1;
    const uint64_t size = r.src->Size();
    const uint64_t want = r.pos >= size ? 0 : (size - r.pos < static_cast<uint64_t>(n) ? size - r.pos : static_cast<uint64_t>(n));
    if (want > 0 && !r.src->ReadAt(r.pos, static_cast<uint8_t*>(buf), static_cast<size_t>(want))) return -1;
    r.pos += want;
    return static_cast<tmsize_t>(want);
}

tmsize_t NoWriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    SReader& r = *static_cast<SReader*>(h);
    const uint64_t base = whence == SEEK_CUR ? r.pos : whence == SEEK_END ? r.src->Size() : 0;
    r.pos = base + off;
    return r.pos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<SReader*>(h)->src->Size(); }

int MapProc(thandle_t h, void** base, toff_t* size) {
    SReader& r = *static_cast<SReader*>(h);
    if (r.src->Data() == nullptr) return 0;
    *base = const_cast<uint8_t*>(r.src->Data());
    *size = r.src->Size();
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

struct STiffClose {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct SOptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

TIFFOpenOptions* OptionsFor(SMessages& m) {
    TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
    if (o != nullptr) {
        TIFFOpenOptionsSetErrorHandlerExtR(o, OnError, &m);
        TIFFOpenOptionsSetWarningHandlerExtR(o, OnWarning, &m);
    }
    return o;
}

CStatus Damaged(const SMessages& m, const char* otherwise) {
    return CStatus::Fail(EStatus::BadPicture, m.first[0] != '\0' ? m.first : otherwise);
}

// --- Writing into memory (the library seeks back to finish the directory)

struct SWriter {
    uint8_t* data = nullptr;
    uint64_t size = 0, capacity = 0, pos = 0;
    bool failed = false;
    ~SWriter() { std::free(data); }
};

tmsize_t WriterRead(thandle_t h, void* buf, tmsize_t n) {
    SWriter& w = *static_cast<SWriter*>(h);
    const uint64_t left = w.pos >= w.size ? 0 : w.size - w.pos;
    const uint64_t got = left < static_cast<uint64_t>(n) ? left : static_cast<uint64_t>(n);
    if (got > 0) std::memcpy(buf, w.data + w.pos, static_cast<size_t>(got));
    w.pos += got;
    return static_cast<tmsize_t>(got);
}

tmsize_t WriterWrite(thandle_t h, void* buf, tmsize_t n) {
    SWriter& w = *static_cast<SWriter*>(h);
    const uint64_t end = w.pos + static_cast<uint64_t>(n);
    if (end > w.capacity) {
        uint64_t grown = w.capacity < 65536 ? 65536 : w.capacity;
        while (grown < end) grown *= 2;
        void* p = std::realloc(w.data, static_cast<size_t>(grown));
        if (p == nullptr) {
            w.failed = true;
            return -1;
        }
        w.data = static_cast<uint8_t*>(p);
        w.capacity = grown;
    }
    if (w.pos > w.size) std::memset(w.data + w.size, 0, static_cast<size_t>(w.pos - w.size));
    std::memcpy(w.data + w.pos, buf, static_cast<size_t>(n));
    w.pos = end;
    if (end > w.size) w.size = end;
    return n;
}

toff_t WriterSeek(thandle_t h, toff_t off, int whence) {
    SWriter& w = *static_cast<SWriter*>(h);
    const uint64_t base = whence == SEEK_CUR ? w.pos : whence == SEEK_END ? w.size : 0;
    w.pos = base + off;
    return w.pos;
}

toff_t WriterSize(thandle_t h) { return static_cast<SWriter*>(h)->size; }
int NoMap(thandle_t, void**, toff_t*) { return 0; }

}  // namespace

CStatus ReadTiff(CByteSource& src, const SReadOptions& asked, SGrayPlane& out) {
    const SLimits& limits = asked.limits;
    const STone& tone = asked.tone;
    SMessages messages;
    std::unique_ptr<TIFFOpenOptions, SOptionsFree> options(OptionsFor(messages));
    if (!options) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the TIFF reader");
    SReader reader{&src, 0};
    std::unique_ptr<TIFF, STiffClose> tif(TIFFClientOpenExt("input", "rm", &reader, ReadProc, NoWriteProc, SeekProc,
                                                            CloseProc, SizeProc, MapProc, UnmapProc, options.get()));
    if (!tif) return Damaged(messages, "cannot read the header");
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        return Damaged(messages, "no picture size");
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), why)) return CStatus::Fail(EStatus::Unsupported, why);
    // Compressed or not, a TIFF is held to what its size can back (1024 pixels a byte),
    // before anything is allocated for it.
    const uint64_t fileBytes = src.Size();
    CStatus st = AllocatePlane(limits, width, height, &fileBytes, out);
    if (!st.ok()) return st;
    TIFFRGBAImage img;
    std::memset(&img, 0, sizeof img);
    if (!TIFFRGBAImageBegin(&img, tif.get(), 1, why)) return CStatus::Fail(EStatus::Unsupported, why);
    struct SEnd {
        TIFFRGBAImage* img;
        ~SEnd() { TIFFRGBAImageEnd(img); }
    } end{&img};
    img.req_orientation = ORIENTATION_TOPLEFT;
    const uint32_t band = height < kBandRows ? (height == 0 ? 1 : height) : kBandRows;
    ByteBuffer raster, rgba;
    if (!(st = AllocateBuffer(uint64_t{width} * band, 4, raster)).ok()) return st;
    if (!(st = AllocateBuffer(uint64_t{width} * 4 + 1, rgba)).ok()) return st;
    uint32_t* pixels = BufferAs<uint32_t>(raster);
    for (uint32_t y0 = 0; y0 < height; y0 += band) {
        const uint32_t rows = height - y0 < band ? height - y0 : band;
        img.row_offset = static_cast<int>(y0);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, pixels, width, rows)) return Damaged(messages, "cannot decode the picture");
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t* p = pixels + uint64_t{r} * width;
            uint8_t* q = rgba.get();
            for (uint32_t x = 0; x < width; ++x, q += 4) {
                q[0] = static_cast<uint8_t>(TIFFGetR(p[x]));
                q[1] = static_cast<uint8_t>(TIFFGetG(p[x]));
                q[2] = static_cast<uint8_t>(TIFFGetB(p[x]));
                q[3] = static_cast<uint8_t>(TIFFGetA(p[x]));
            }
            GrayRow(tone, ERowLayout::Rgba, rgba.get(), out.pixels.get() + uint64_t{y0 + r} * width, width);
        }
    }
    out.bottomUp = false;
    return CStatus::Success();
}

CStatus WriteTiff(const SGrayPlane& p, int /*depth*/, CByteSink& sink) {
    if (p.width == 0 || p.height == 0) return CStatus::Fail(EStatus::Unsupported, "TIFF cannot hold an empty picture");
    SMessages messages;
    std::unique_ptr<TIFFOpenOptions, SOptionsFree> options(OptionsFor(messages));
    if (!options) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the TIFF writer");
    SWriter file;
    {
        std::unique_ptr<TIFF, STiffClose> tif(TIFFClientOpenExt("output", "w", &file, WriterRead, WriterWrite, WriterSeek,
                                                                CloseProc, WriterSize, NoMap, UnmapProc, options.get()));
        if (!tif) return CStatus::Fail(EStatus::OutOfMemory, "cannot start the TIFF writer");
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
        const size_t rowBytes = (size_t{p.width} + 7) / 8;
        ByteBuffer row;
        CStatus st = AllocateBuffer(rowBytes + 1, row);
        if (!st.ok()) return st;
        for (uint32_t y = 0; y < p.height; ++y) {
            PackTwoLevelRow(TopRow(p, y), p.width, true, row.get());  // 1 is black
            if (TIFFWriteScanline(t, row.get(), y, 0) < 0)
                return CStatus::Fail(file.failed ? EStatus::OutOfMemory : EStatus::Internal,
                                     messages.first[0] ? messages.first : "cannot encode the picture");
        }
        if (!TIFFWriteDirectory(t))
            return CStatus::Fail(file.failed ? EStatus::OutOfMemory : EStatus::Internal,
                                 messages.first[0] ? messages.first : "cannot finish the file");
    }
    if (file.failed) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the output");
    if (!sink.Write(file.data, static_cast<size_t>(file.size))) return CStatus::Fail(EStatus::WriteOutput, "cannot write the output");
    return CStatus::Success();
}

}  // namespace tbd
