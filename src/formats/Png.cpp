// PNG through libspng. Every colour type and bit depth, palettes with tRNS transparency,
// interlaced pictures and 16-bit samples (rounded to 8 bits by the library's one rule).
// Gamma, chromaticity and ICC chunks are not applied: the samples are taken as sRGB. Every
// CRC (the last image data chunk's too) and zlib's Adler-32 are checked, as libpng and
// libspng do by default: the critical chunks' CRCs by the read-ahead's thread as the bytes
// pass (the library's own check of them is turned off), the ancillary chunks' by the library.
// Rows are decoded in stored order and handed on as they come, but for an interlaced picture,
// whose passes each go into their pixels of a plane held whole, so that no more than a row of
// decoded samples is ever held. pHYs gives the resolution.
//
// The library sees only the chunks this reader uses: the critical ones, tRNS and pHYs. Text,
// profiles and the other ancillary chunks are passed over unread, so that a small file cannot
// make the library inflate a gigabyte of compressed text, nor a picture be refused for the
// number of its comments.
// Written: gray, 1 bit per pixel (or 8), with pHYs when the resolution is known; gray levels
// as gray where the depth holds them exactly, else indexed with the palette as PLTE, and
// colours indexed, at 1, 2, 4 or 8 bits.
#include <spng.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ByteOrder.h"
#include "CheckedSize.h"
#include "FormatCodecs.h"
#include "PackedRows.h"
#include "PngCrcWatch.h"
#include "ReadAhead.h"
#include "ReverseRows.h"
#include "RowsOrPlane.h"

namespace tbd {
namespace {

struct SContextFree {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Context = std::unique_ptr<spng_ctx, SContextFree>;

// A library error as a status: the caller's limits, memory and reading apart from damage.
CStatus PngError(int error, const char* doing) {
    char why[160];
    std::snprintf(why, sizeof why, "%s: %s", doing, spng_strerror(error));
    switch (error) {
        case SPNG_EMEM: return CStatus::Fail(EStatus::OutOfMemory, why);
        case SPNG_IO_ERROR: return CStatus::Fail(EStatus::OpenInput, "cannot read the input");
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT:
        case SPNG_ECHUNK_LIMITS: return CStatus::Fail(EStatus::TooLarge, why);
        default: return CStatus::Fail(EStatus::BadPicture, why);
    }
}

// The ancillary chunks the library is given: transparency and resolution.
bool ChunkUsed(const uint8_t type[4]) {
    const bool critical = (type[0] & 0x20) == 0;
    return critical || std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "pHYs", 4) == 0;
}

// Reads a byte source in order for the library, leaving out the chunks it is not to see. A
// chunk is left out whole (length, type, data and CRC) when it lies whole in the file;
// anything else goes through as it is, for the library to judge. A read that reaches a
// damaged CRC (the watch's finding) fails, as the library's own check would.
struct SReader {
    CByteSource* src;
    const CPngCrcWatch* watch = nullptr;
    uint64_t at = 0;
    uint64_t chunkLeft = 8;  // bytes before the next chunk boundary (the signature's first)
    bool badCrc = false;
    // The image data chunks seen, and a chunk after them; image data after that is damage
    // (the chunks must be consecutive), which the library would not see for the chunks left out.
    bool inData = false, afterData = false, dataSplit = false;
    // The file ends inside a chunk after the image data (the library takes a cut IEND); a
    // file cut in its last image data chunk's CRC is taken, as Pillow takes it.
    bool cutChunk = false;

    // Moves past the chunks left out, at a chunk boundary.
    bool SkipUnused() {
        const uint64_t size = src->Size();
        uint8_t head[8];
        while (size - at >= 12) {
            if (!src->ReadAt(at, head, 8)) return false;
            const uint64_t length = ReadBE32(head);
            const uint64_t whole = 12 + length;
            const bool data = std::memcmp(head + 4, "IDAT", 4) == 0;
            if (data && afterData) {
                dataSplit = true;
                return false;
            }
            afterData = afterData || (inData && !data);
            inData = inData || data;
            if (ChunkUsed(head + 4) || length > 0x7FFFFFFF || whole > size - at) {
                chunkLeft = whole;
                cutChunk = cutChunk || (whole > size - at && !data);
                return true;
            }
            at += whole;
        }
        chunkLeft = size - at;
        cutChunk = cutChunk || chunkLeft != 0;
        return true;
    }

    int Read(uint8_t* dest, size_t length) {
        while (length > 0) {
            if (chunkLeft == 0 && !SkipUnused()) return SPNG_IO_ERROR;
            const uint64_t left = src->Size() - at;
            if (left == 0) return SPNG_IO_EOF;
            const size_t n = static_cast<size_t>(std::min<uint64_t>({length, chunkLeft, left}));
            if (!src->ReadAt(at, dest, n)) return SPNG_IO_ERROR;
#if !defined(TBD_FUZZING)
            if (watch != nullptr && at + n > watch->BadCrcAt()) {
                badCrc = true;
                return SPNG_IO_ERROR;
            }
#endif
            at += n;
            chunkLeft -= n;
            dest += n;
            length -= n;
        }
        return 0;
    }

    // A failure of the library, told apart from a damaged CRC it was stopped at and image data
    // chunks apart.
    CStatus Error(int error, const char* doing) const {
        if (dataSplit) return CStatus::Fail(EStatus::BadPicture, "image data chunks that are not consecutive");
        return PngError(badCrc ? SPNG_ECHUNK_CRC : error, doing);
    }
};

int ReadSource(spng_ctx*, void* user, void* dest, size_t length) {
    return static_cast<SReader*>(user)->Read(static_cast<uint8_t*>(dest), length);
}

int WriteSink(spng_ctx*, void* user, void* src, size_t length) {
    return static_cast<CByteSink*>(user)->Write(static_cast<const uint8_t*>(src), length) ? 0 : SPNG_IO_ERROR;
}

// The decoded form asked of the library, and how its rows become gray.
struct SOutput {
    int format;
    ERowLayout layout;
    bool sixteen;  // two bytes a sample (host order), to be rounded to one
    uint32_t samples;
};

SOutput OutputFor(const spng_ihdr& h, bool hasTrns) {
    const bool sixteen = h.bit_depth == 16;
    switch (h.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (hasTrns) return sixteen ? SOutput{SPNG_FMT_GA16, ERowLayout::GrayAlpha, true, 2}
                                        : SOutput{SPNG_FMT_GA8, ERowLayout::GrayAlpha, false, 2};
            return sixteen ? SOutput{SPNG_FMT_GA16, ERowLayout::GrayAlpha, true, 2}
                           : SOutput{SPNG_FMT_G8, ERowLayout::Gray, false, 1};
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            break;  // the library expands it to RGBA only (its GA formats are for type 0)
        case SPNG_COLOR_TYPE_TRUECOLOR:
        case SPNG_COLOR_TYPE_INDEXED:
            if (!hasTrns && !sixteen) return SOutput{SPNG_FMT_RGB8, ERowLayout::Rgb, false, 3};
            break;
        default: break;
    }
    return sixteen ? SOutput{SPNG_FMT_RGBA16, ERowLayout::Rgba, true, 4} : SOutput{SPNG_FMT_RGBA8, ERowLayout::Rgba, false, 4};
}

// One decoded row to gray or colours; 16-bit samples are rounded to 8 bits first (in place).
void ConvertRow(const STone& tone, const SOutput& o, uint8_t* row, uint8_t* plane, uint32_t width, bool colour) {
    if (o.sixteen) {
        const size_t n = size_t{width} * o.samples;
        for (size_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, row + 2 * i, 2);
            row[i] = EightBitOf(v);
        }
    }
    PlaneRow(tone, o.layout, row, plane, width, colour);
}

// The library's decoder and what it reads through: the source read ahead (on a thread of its
// own where threads are allowed), the critical chunks' CRCs checked on the way.
struct SDecoder {
    CPngCrcWatch watch;
    std::unique_ptr<CReadAhead> ahead;
    SReader reader{nullptr};
    Context ctx;  // the last member: freed first

    CStatus Error(int error, const char* doing) const { return reader.Error(error, doing); }
};

// The chunks after the last row up to IEND, where the CRC of the last image data chunk is
// checked. A file that ends after its image data is taken, as Pillow takes it; one that ends
// inside a chunk after it (a cut IEND) is damaged.
CStatus CheckEnd(const SDecoder& d) {
    const int e = spng_decode_chunks(d.ctx.get());
    if (d.reader.cutChunk)
        return CStatus::Fail(EStatus::BadPicture, "the file ends inside a chunk after the image data");
    return e != 0 && e != SPNG_IO_EOF ? d.Error(e, "after the image data") : CStatus::Success();
}

// Starts decoding the image data; from then on the critical chunks' CRCs are the watch's
// alone. Not before: the library checks the image data's Adler-32 only where it is to check
// the critical chunks' CRCs as the image data starts. A damaged ancillary chunk is dropped
// as before.
int StartImage(const SDecoder& d, int format) {
    const int e = spng_decode_image(d.ctx.get(), nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
#if !defined(TBD_FUZZING)
    if (e == 0) spng_set_crc_action(d.ctx.get(), SPNG_CRC_USE, SPNG_CRC_DISCARD);
#endif
    return e;
}

// A decoder on the source, its header read: the library's limits, the chunks it sees, every
// CRC and Adler-32 checked.
CStatus StartDecoder(CByteSource& src, const SReadOptions& options, SDecoder& d, spng_ihdr& h, bool& hasTrns) {
    d.ahead.reset(new (std::nothrow) CReadAhead(src, &d.watch, options.threads != 1));
    if (!d.ahead) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the PNG reader");
#if defined(TBD_FUZZING)
    // Mutated chunks keep their old checksums: the fuzzer would find nothing past them.
    d.ctx.reset(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
    if (d.ctx) spng_set_crc_action(d.ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
#else
    d.ctx.reset(spng_ctx_new(0));
#endif
    if (!d.ctx) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the PNG decoder");
    spng_set_image_limits(d.ctx.get(), static_cast<uint32_t>(kMaxDimension), static_cast<uint32_t>(kMaxDimension));
    // The ancillary chunks it is given (tRNS, pHYs) are small; 64 MiB between them at most.
    spng_set_chunk_limits(d.ctx.get(), 0x7FFFFFFF, size_t{64} << 20);
    d.reader = SReader{d.ahead.get(), &d.watch};
    int e = spng_set_png_stream(d.ctx.get(), ReadSource, &d.reader);
    if (e != 0) return d.Error(e, "cannot start decoding");
    h = spng_ihdr{};
    if ((e = spng_get_ihdr(d.ctx.get(), &h)) != 0) return d.Error(e, "bad header");
    spng_trns trns{};
    hasTrns = spng_get_trns(d.ctx.get(), &trns) == 0;
    return CStatus::Success();
}

// A non-interlaced picture as rows in the library's progressive decoding: each row inflated
// and unfiltered as it is asked for, 16-bit samples rounded to 8 bits.
class CPngReader final : public CRowReader {
public:
    // Whether the picture is interlaced (and not read here) is said before anything else.
    CStatus Open(CByteSource& src, const SReadOptions& options, bool& interlaced) {
        bool hasTrns = false;
        spng_ihdr h{};
        CStatus st = StartDecoder(src, options, m_d, h, hasTrns);
        interlaced = st.ok() && h.interlace_method != SPNG_INTERLACE_NONE;
        const uint64_t streamBytes = src.Size();
        if (st.ok() && !interlaced) st = CheckPictureSize(options.limits, h.width, h.height, &streamBytes);
        if (!st.ok() || interlaced) return st;
        // a row of decoded samples, and the input where it is not in memory
        size_t bytes = 0;
        if (spng_decoded_image_size(m_d.ctx.get(), OutputFor(h, hasTrns).format, &bytes) == 0 && h.height != 0)
            st = CheckMemory(options.limits, streamBytes, bytes / h.height + (src.Data() ? 0 : streamBytes), "the picture's rows");
        if (!st.ok()) return st;
        m_out = OutputFor(h, hasTrns);
        size_t imageBytes = 0;
        int e = spng_decoded_image_size(m_d.ctx.get(), m_out.format, &imageBytes);
        if (e != 0) return m_d.Error(e, "bad header");
        m_rowBytes = h.height == 0 ? 0 : imageBytes / h.height;
        if (!(st = AllocateBuffer(m_rowBytes + 1, m_row)).ok()) return st;
        if ((e = StartImage(m_d, m_out.format)) != 0)
            return m_d.Error(e, "cannot decode the image");
        m_info.width = h.width;
        m_info.height = h.height;
        m_info.layout = m_out.layout;
        spng_phys phys{};  // the chunks before the pixels are read by now
        if (spng_get_phys(m_d.ctx.get(), &phys) == 0 && phys.unit_specifier == 1)
            m_info.resolution = SResolution::PerMetreOf(phys.ppu_x, phys.ppu_y);
        return st;
    }

    CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        const size_t samples = size_t{m_info.width} * m_out.samples;
        for (uint32_t r = 0; r < count; ++r, ++m_next) {
            uint8_t* out = rows + static_cast<ptrdiff_t>(r) * stride;
            // 8-bit rows are decoded where they go; 16-bit ones are rounded down into them
            uint8_t* decoded = m_out.sixteen ? m_row.get() : out;
            const int e = spng_decode_row(m_d.ctx.get(), decoded, m_rowBytes);
            if (e != 0 && !(e == SPNG_EOI && m_next + 1 == m_info.height)) return m_d.Error(e, "cannot decode the image");
            if (m_out.sixteen)
                for (size_t i = 0; i < samples; ++i) {
                    uint16_t v;
                    std::memcpy(&v, decoded + 2 * i, 2);
                    out[i] = EightBitOf(v);
                }
        }
        return CStatus::Success();
    }

    CStatus Finish() override { return CheckEnd(m_d); }

private:
    SDecoder m_d;
    SOutput m_out{};
    size_t m_rowBytes = 0;
    ByteBuffer m_row;
    uint32_t m_next = 0;
};

}  // namespace

CStatus ReadPng(CByteSource& src, const SReadOptions& options, SGrayPlane& out) {
    const SLimits& limits = options.limits;
    const STone& tone = options.tone;
    SDecoder d;
    spng_ihdr h{};
    bool hasTrns = false;
    CStatus st = StartDecoder(src, options, d, h, hasTrns);
    if (!st.ok()) return st;
    const uint64_t streamBytes = src.Size();
    const SOutput o = OutputFor(h, hasTrns);
    const bool colour = options.colours;
    const uint32_t planeBytes = PlanePixelBytes(colour);
    size_t imageBytes = 0;
    int e = spng_decoded_image_size(d.ctx.get(), o.format, &imageBytes);
    if (e != 0) return d.Error(e, "bad header");
    const size_t rowBytes = h.height == 0 ? 0 : imageBytes / h.height;
    st = CheckPictureSize(limits, h.width, h.height, &streamBytes);
    if (st.ok())
        st = CheckMemory(limits, streamBytes,
                         uint64_t{h.width} * h.height * planeBytes + 3 * uint64_t{rowBytes} + (src.Data() ? 0 : streamBytes),
                         "the picture and its rows");
    if (st.ok()) st = AllocatePlane(limits, h.width, h.height, &streamBytes, out, colour);
    if (!st.ok()) return st;
    ByteBuffer row, pass, converted;
    if (!(st = AllocateBuffer(rowBytes + 1, row)).ok() || !(st = AllocateBuffer(rowBytes + 1, pass)).ok() ||
        !(st = AllocateBuffer(uint64_t{h.width} * planeBytes + 1, converted)).ok())
        return st;
    if ((e = StartImage(d, o.format)) != 0)
        return d.Error(e, "cannot decode the image");
    const bool interlaced = h.interlace_method != SPNG_INTERLACE_NONE;
    const size_t pixelBytes = size_t{o.samples} * (o.sixteen ? 2 : 1);
    for (;;) {
        spng_row_info info{};
        if ((e = spng_get_row_info(d.ctx.get(), &info)) != 0) break;
        e = spng_decode_row(d.ctx.get(), row.get(), rowBytes);
        if (e != 0 && e != SPNG_EOI) break;
        uint8_t* target = out.pixels.get() + uint64_t{info.row_num} * h.width * planeBytes;
        if (!interlaced) {
            ConvertRow(tone, o, row.get(), target, h.width, colour);
        } else {
            // The row holds this pass's pixels in their columns: gathered, converted, and put
            // back in their columns of the plane.
            static const uint8_t kFirst[7] = {0, 4, 0, 2, 0, 1, 0}, kStep[7] = {8, 8, 4, 4, 2, 2, 1};
            const uint32_t first = kFirst[info.pass], step = kStep[info.pass];
            uint32_t n = 0;
            for (uint32_t x = first; x < h.width; x += step, ++n)
                std::memcpy(pass.get() + n * pixelBytes, row.get() + x * pixelBytes, pixelBytes);
            ConvertRow(tone, o, pass.get(), converted.get(), n, colour);
            n = 0;
            for (uint32_t x = first; x < h.width; x += step, ++n)
                std::memcpy(target + size_t{x} * planeBytes, converted.get() + size_t{n} * planeBytes, planeBytes);
        }
        if (e == SPNG_EOI) break;
    }
    if (e != SPNG_EOI) return d.Error(e, "cannot decode the image");
    if (!(st = CheckEnd(d)).ok()) return st;
    spng_phys phys{};
    if (spng_get_phys(d.ctx.get(), &phys) == 0 && phys.unit_specifier == 1)
        out.resolution = SResolution::PerMetreOf(phys.ppu_x, phys.ppu_y);
    return CStatus::Success();
}

CStatus OpenPngRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out) {
    // An interlaced picture's passes each fill every row a little: it is held whole.
    return RowsOrPlane<CPngReader>(src, options, ReadPng, out);
}

namespace {

// Gray, 1 bit a pixel (or 8), through the library's progressive encoder: each row filtered,
// compressed and written out as it arrives.
class CPngWriter final : public CRowSink {
public:
    CStatus Start(const SOutputForm& form, CByteSink& sink) {
        if (form.height == 0 || form.width == 0) return CStatus::Fail(EStatus::Unsupported, "PNG cannot hold an empty picture");
        m_ctx.reset(spng_ctx_new(SPNG_CTX_ENCODER));
        if (!m_ctx) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the PNG encoder");
        m_bits = static_cast<unsigned>(form.depth);
        m_width = form.width;
        m_height = form.height;
        m_indexed = form.palette != nullptr;
        spng_ihdr h{};
        h.width = form.width;
        h.height = form.height;
        h.bit_depth = static_cast<uint8_t>(m_bits);
        h.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
        spng_plte plte{};
        if (m_indexed) {
            // gray levels the depth holds as gray, else indices into a PLTE of the palette
            const SDevicePalette& p = *form.palette;
            m_samples = StoredSamples(p, m_bits);
            if (!m_samples.gray) {
                h.color_type = SPNG_COLOR_TYPE_INDEXED;
                plte.n_entries = p.count;
                for (uint32_t k = 0; k < p.count; ++k) plte.entries[k] = {p.native[k].r, p.native[k].g, p.native[k].b, 255};
            }
        }
        int e = spng_set_png_stream(m_ctx.get(), WriteSink, &sink);
        if (e == 0) e = spng_set_ihdr(m_ctx.get(), &h);
        if (e == 0 && plte.n_entries != 0) e = spng_set_plte(m_ctx.get(), &plte);
        spng_phys phys{form.resolution.XPerMetre(), form.resolution.YPerMetre(), 1};
        if (e == 0 && phys.ppu_x != 0 && phys.ppu_y != 0) e = spng_set_phys(m_ctx.get(), &phys);
        // Bit-packed rows compress best unfiltered; 8-bit ones with the usual adaptive choice.
        if (e == 0 && m_bits < 8) e = spng_set_option(m_ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
        if (e == 0) e = spng_encode_image(m_ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
        if (e != 0) return CStatus::Fail(EStatus::WriteOutput, spng_strerror(e));
        m_rowBytes = static_cast<size_t>(PackedRowBytes(form.width, m_bits));
        CStatus st = AllocateBuffer(m_rowBytes + 1, m_row);
        if (st.ok() && m_indexed) st = AllocateBuffer(uint64_t{form.width} + 1, m_values);
        return st;
    }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        for (uint32_t r = 0; r < count; ++r, ++m_done) {
            const uint8_t* g = rows + static_cast<ptrdiff_t>(r) * stride;
            if (m_indexed) {
                PackStoredRow(m_samples, g, m_width, m_bits, m_values.get(), m_row.get());
            } else if (m_bits == 1) {
                PackTwoLevelRow(g, m_width, false, m_row.get());
            } else {
                std::memcpy(m_row.get(), g, m_rowBytes);
            }
            const int e = spng_encode_row(m_ctx.get(), m_row.get(), m_rowBytes);
            if (e != 0 && !(e == SPNG_EOI && m_done + 1 == m_height)) return CStatus::Fail(EStatus::WriteOutput, spng_strerror(e));
        }
        return CStatus::Success();
    }
    CStatus Close() override {
        return m_done == m_height ? CStatus::Success() : CStatus::Fail(EStatus::Internal, "fewer rows than the picture holds");
    }

private:
    Context m_ctx;
    unsigned m_bits = 1;
    bool m_indexed = false;  // rows of a palette's indices (gray levels or colours)
    SStoredSamples m_samples;
    uint32_t m_width = 0, m_height = 0, m_done = 0;
    size_t m_rowBytes = 0;
    ByteBuffer m_row, m_values;
};

}  // namespace

CStatus OpenPngWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out) {
    std::unique_ptr<CPngWriter> w(new (std::nothrow) CPngWriter);
    if (!w) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the PNG writer");
    CStatus st = w->Start(form, sink);
    if (!st.ok()) return st;
    return TopRowsFirst(form, std::move(w), out);
}

}  // namespace tbd
