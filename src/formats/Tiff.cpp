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
#include <new>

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

// --- Writing to a byte sink: at offsets where it can place bytes (the library seeks back to
// finish the directory), else into memory, handed over when the file is complete (a pipe).

struct SWriter {
    CByteSink* sink = nullptr;
    bool place = false;
    uint8_t* data = nullptr;  // the file in memory, where it cannot be placed
    uint64_t size = 0, capacity = 0, pos = 0;
    bool failed = false, outOfMemory = false;
    ~SWriter() { std::free(data); }
};

tmsize_t WriterRead(thandle_t h, void* buf, tmsize_t n) {
    SWriter& w = *static_cast<SWriter*>(h);
    if (w.place) return 0;  // the file is only written
    const uint64_t left = w.pos >= w.size ? 0 : w.size - w.pos;
    const uint64_t got = left < static_cast<uint64_t>(n) ? left : static_cast<uint64_t>(n);
    if (got > 0) std::memcpy(buf, w.data + w.pos, static_cast<size_t>(got));
    w.pos += got;
    return static_cast<tmsize_t>(got);
}

tmsize_t WriterWrite(thandle_t h, void* buf, tmsize_t n) {
    SWriter& w = *static_cast<SWriter*>(h);
    const uint64_t end = w.pos + static_cast<uint64_t>(n);
    if (w.place) {
        if (!w.sink->WriteAt(w.pos, static_cast<const uint8_t*>(buf), static_cast<size_t>(n))) {
            w.failed = true;
            return -1;
        }
    } else {
        if (end > w.capacity) {
            uint64_t grown = w.capacity < 65536 ? 65536 : w.capacity;
            while (grown < end) grown *= 2;
            void* p = std::realloc(w.data, static_cast<size_t>(grown));
            if (p == nullptr) {
                w.failed = w.outOfMemory = true;
                return -1;
            }
            w.data = static_cast<uint8_t*>(p);
            w.capacity = grown;
        }
        if (w.pos > w.size) std::memset(w.data + w.size, 0, static_cast<size_t>(w.pos - w.size));
        std::memcpy(w.data + w.pos, buf, static_cast<size_t>(n));
    }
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

// Rows a strip holds: a picture of up to 8 MiB at one bit a pixel is one strip, as fax and
// document systems expect; a larger one is cut into strips of at most that, so that a reader
// never needs more for one.
constexpr uint64_t kStripBytes = uint64_t{8} << 20;
// The library's buffer for a strip's compressed data, written out as it fills.
constexpr tmsize_t kWriteBuffer = 256 * 1024;

// 1 bit a pixel, CCITT Group 4, white as 0. Rows that arrive top first are encoded one by
// one as they come; rows that arrive bottom first are gathered a strip at a time and the
// strips written bottom first (a TIFF's strips may lie in the file in any order).
class CTiffWriter final : public CRowSink {
public:
    ~CTiffWriter() override { m_tif.reset(); }

    CStatus Start(const SWriteSpec& spec, CByteSink& sink) {
        if (spec.width == 0 || spec.height == 0) return CStatus::Fail(EStatus::Unsupported, "TIFF cannot hold an empty picture");
        m_options.reset(OptionsFor(m_messages));
        if (!m_options) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the TIFF writer");
        m_file.sink = &sink;
        m_file.place = sink.CanPlace();
        m_width = spec.width;
        m_height = spec.height;
        m_bottomUp = spec.rowsBottomUp;
        m_rowBytes = (size_t{spec.width} + 7) / 8;
        const uint64_t perStrip = kStripBytes / m_rowBytes;
        m_stripRows = perStrip == 0 ? 1 : perStrip >= spec.height ? spec.height : static_cast<uint32_t>(perStrip);
        m_tif.reset(TIFFClientOpenExt("output", "w", &m_file, WriterRead, WriterWrite, WriterSeek, CloseProc, WriterSize,
                                      NoMap, UnmapProc, m_options.get()));
        if (!m_tif) return CStatus::Fail(EStatus::OutOfMemory, "cannot start the TIFF writer");
        TIFF* t = m_tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, spec.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, spec.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, m_stripRows);
        if (TIFFWriteBufferSetup(t, nullptr, kWriteBuffer) != 1) return Failed("cannot start the TIFF writer");
        const uint64_t held = m_bottomUp ? uint64_t{m_stripRows} * m_rowBytes : m_rowBytes;
        return AllocateBuffer(held + 1, m_rows);
    }

    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        for (uint32_t r = 0; r < count; ++r, ++m_done) {
            const uint8_t* g = rows + static_cast<ptrdiff_t>(r) * stride;
            if (!m_bottomUp) {
                PackTwoLevelRow(g, m_width, true, m_rows.get());  // 1 is black
                if (TIFFWriteScanline(m_tif.get(), m_rows.get(), m_done, 0) < 0) return Failed("cannot encode the picture");
                continue;
            }
            // Row y from the top, arriving bottom first: its place in its strip.
            const uint32_t y = m_height - 1 - m_done;
            const uint32_t strip = y / m_stripRows;
            const uint32_t first = strip * m_stripRows;
            PackTwoLevelRow(g, m_width, true, m_rows.get() + size_t{y - first} * m_rowBytes);
            if (y == first) {
                const uint32_t rowsIn = m_height - first < m_stripRows ? m_height - first : m_stripRows;
                if (TIFFWriteEncodedStrip(m_tif.get(), strip, m_rows.get(), static_cast<tmsize_t>(rowsIn * m_rowBytes)) < 0)
                    return Failed("cannot encode the picture");
            }
        }
        return CStatus::Success();
    }

    CStatus Close() override {
        if (m_done != m_height) return CStatus::Fail(EStatus::Internal, "fewer rows than the picture holds");
        if (!TIFFWriteDirectory(m_tif.get())) return Failed("cannot finish the file");
        m_tif.reset();
        if (m_file.failed) return Failed("cannot finish the file");
        if (!m_file.place && !m_file.sink->Write(m_file.data, static_cast<size_t>(m_file.size)))
            return CStatus::Fail(EStatus::WriteOutput, "cannot write the output");
        return CStatus::Success();
    }

private:
    CStatus Failed(const char* otherwise) const {
        if (m_file.outOfMemory) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the output");
        if (m_file.failed) return CStatus::Fail(EStatus::WriteOutput, "cannot write the output");
        return CStatus::Fail(EStatus::Internal, m_messages.first[0] ? m_messages.first : otherwise);
    }

    SMessages m_messages;
    std::unique_ptr<TIFFOpenOptions, SOptionsFree> m_options;
    SWriter m_file;
    std::unique_ptr<TIFF, STiffClose> m_tif;
    uint32_t m_width = 0, m_height = 0, m_stripRows = 1, m_done = 0;
    bool m_bottomUp = false;
    size_t m_rowBytes = 0;
    ByteBuffer m_rows;
};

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

CStatus OpenTiffWriter(const SWriteSpec& spec, CByteSink& sink, std::unique_ptr<CRowSink>& out) {
    std::unique_ptr<CTiffWriter> w(new (std::nothrow) CTiffWriter);
    if (!w) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the TIFF writer");
    CStatus st = w->Start(spec, sink);
    if (st.ok()) out = std::move(w);
    return st;
}

}  // namespace tbd
