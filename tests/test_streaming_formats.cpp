// PNG, JPEG and TIFF pictures read as rows give the bytes of the same pictures read whole (the
// readers' whole-plane path), for every method and in bands of one row and of many; the
// pictures are made here with libspng, libjpeg-turbo and libtiff themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if defined(TBD_HAVE_PNG)
#include <spng.h>
#endif
#if defined(TBD_HAVE_JPEG)
#include <jpeglib.h>
#endif
#if defined(TBD_HAVE_TIFF)
#include <tiffio.h>
#include <unistd.h>
#endif

#include "BmpCodec.h"
#include "Chain.h"
#include "FormatCodecs.h"
#include "Methods.h"
#include "Pipeline.h"
#include "ReadAhead.h"
#include "support/BmpBuilder.h"

using namespace testsupport;

namespace {

struct SPicture {
    const char* name;
    Bytes bytes;
    tbd::ReadPlaneFn whole;
    tbd::CStatus (*rows)(tbd::CByteSource&, const tbd::SReadOptions&, std::unique_ptr<tbd::CRowReader>&);
};

#if defined(TBD_HAVE_PNG)
Bytes Png(uint32_t w, uint32_t h, uint8_t colourType, uint8_t depth, uint32_t seed, bool interlaced = false) {
    spng_ctx* c = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(c, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = depth;
    ihdr.color_type = colourType;
    ihdr.interlace_method = interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    spng_set_ihdr(c, &ihdr);
    if (colourType == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        plte.n_entries = 256;
        for (uint32_t k = 0; k < 256; ++k) plte.entries[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k / 2), 255};
        spng_set_plte(c, &plte);
        spng_trns trns{};
        trns.n_type3_entries = 16;
        for (uint32_t k = 0; k < 16; ++k) trns.type3_alpha[k] = static_cast<uint8_t>(k * 16);
        spng_set_trns(c, &trns);
    }
    const uint32_t channels = colourType == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : colourType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                              : colourType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA                                         ? 2
                                                                                                                      : 1;
    const Bytes px = NoiseBytes(size_t{w} * h * channels * (depth / 8), seed);
    spng_encode_image(c, px.data(), px.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t n = 0;
    int e = 0;
    uint8_t* out = static_cast<uint8_t*>(spng_get_png_buffer(c, &n, &e));
    Bytes b(out, out + n);
    std::free(out);
    spng_ctx_free(c);
    return b;
}
#endif

#if defined(TBD_HAVE_JPEG)
Bytes Jpeg(uint32_t w, uint32_t h, int components, bool progressive, uint32_t seed) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long n = 0;
    jpeg_mem_dest(&c, &out, &n);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // smooth fields with grain, as photos have, so that the coefficients are not all noise
    std::vector<uint8_t> row(size_t{w} * static_cast<size_t>(components));
    const Bytes grain = NoiseBytes(row.size(), seed);
    while (c.next_scanline < h) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>((i * 3 + c.next_scanline * 2) % 200 + grain[i] % 40);
        JSAMPROW r[1] = {row.data()};
        jpeg_write_scanlines(&c, r, 1);
    }
    jpeg_finish_compress(&c);
    Bytes b(out, out + n);
    std::free(out);
    jpeg_destroy_compress(&c);
    return b;
}
#endif

#if defined(TBD_HAVE_TIFF)
// How a test TIFF is stored: strips of `rowsPerStrip` rows, or tiles (a multiple of 16 a side).
struct STiffShape {
    uint16_t samples, bits, planar, compression;
    uint32_t rowsPerStrip, tileWidth, tileLength;
    uint16_t orientation;
};

Bytes Tiff(uint32_t w, uint32_t h, const STiffShape& s, uint32_t seed) {
    char name[] = "/tmp/tbd-streaming-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return {};
    close(fd);
    TIFF* t = TIFFOpen(name, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, s.orientation);
    if (s.samples == 2 || s.samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const uint32_t planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
    const uint32_t perPixel = s.planar == PLANARCONFIG_SEPARATE ? 1 : s.samples;
    bool ok = true;
    if (s.tileWidth != 0) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, s.tileWidth);
        TIFFSetField(t, TIFFTAG_TILELENGTH, s.tileLength);
        const Bytes tile = NoiseBytes(static_cast<size_t>(TIFFTileSize(t)), seed);
        for (uint32_t c = 0; c < planes; ++c)
            for (uint32_t y = 0; y < h; y += s.tileLength)
                for (uint32_t x = 0; x < w; x += s.tileWidth)
                    ok = ok && TIFFWriteTile(t, const_cast<uint8_t*>(tile.data()), x, y, 0, static_cast<uint16_t>(c)) >= 0;
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
        const size_t rowBytes = (size_t{w} * perPixel * s.bits + 7) / 8;
        const Bytes px = NoiseBytes(rowBytes * h * planes, seed);
        for (uint32_t c = 0; c < planes; ++c)
            for (uint32_t y = 0; y < h; ++y)
                ok = ok && TIFFWriteScanline(t, const_cast<uint8_t*>(px.data() + (size_t{c} * h + y) * rowBytes), y,
                                             static_cast<uint16_t>(c)) >= 0;
    }
    TIFFClose(t);
    Bytes b;
    if (std::FILE* f = ok ? std::fopen(name, "rb") : nullptr) {
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + n);
        std::fclose(f);
    }
    std::remove(name);
    return b;
}
#endif

std::vector<SPicture> Pictures() {
    std::vector<SPicture> p;
#if defined(TBD_HAVE_PNG)
    p.push_back({"PNG RGB", Png(67, 41, SPNG_COLOR_TYPE_TRUECOLOR, 8, 1), tbd::ReadPng, tbd::OpenPngRows});
    p.push_back({"PNG RGBA 16-bit", Png(33, 29, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, 2), tbd::ReadPng, tbd::OpenPngRows});
    p.push_back({"PNG gray", Png(50, 31, SPNG_COLOR_TYPE_GRAYSCALE, 8, 3), tbd::ReadPng, tbd::OpenPngRows});
    p.push_back({"PNG gray and alpha", Png(21, 17, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, 4), tbd::ReadPng, tbd::OpenPngRows});
    p.push_back({"PNG palette with tRNS", Png(40, 22, SPNG_COLOR_TYPE_INDEXED, 8, 5), tbd::ReadPng, tbd::OpenPngRows});
    p.push_back({"PNG interlaced", Png(37, 35, SPNG_COLOR_TYPE_TRUECOLOR, 8, 6, true), tbd::ReadPng, tbd::OpenPngRows});
#endif
#if defined(TBD_HAVE_JPEG)
    p.push_back({"JPEG colour", Jpeg(77, 45, 3, false, 7), tbd::ReadJpeg, tbd::OpenJpegRows});
    p.push_back({"JPEG gray", Jpeg(40, 33, 1, false, 8), tbd::ReadJpeg, tbd::OpenJpegRows});
    p.push_back({"JPEG progressive", Jpeg(65, 50, 3, true, 9), tbd::ReadJpeg, tbd::OpenJpegRows});
#endif
#if defined(TBD_HAVE_TIFF)
    const uint16_t contig = PLANARCONFIG_CONTIG, apart = PLANARCONFIG_SEPARATE, top = ORIENTATION_TOPLEFT;
    const struct {
        const char* name;
        uint32_t w, h;
        STiffShape shape;
    } tiffs[] = {
        {"TIFF RGB, LZW strips of 7 rows", 61, 40, {3, 8, contig, COMPRESSION_LZW, 7, 0, 0, top}},
        {"TIFF gray 16-bit, one strip", 45, 23, {1, 16, contig, COMPRESSION_NONE, 23, 0, 0, top}},
        {"TIFF gray 4-bit, strips of 3 rows", 37, 20, {1, 4, contig, COMPRESSION_NONE, 3, 0, 0, top}},
        {"TIFF RGBA, planes apart, deflate strips", 30, 26, {4, 8, apart, COMPRESSION_ADOBE_DEFLATE, 5, 0, 0, top}},
        {"TIFF RGB, planes apart, not compressed", 29, 19, {3, 8, apart, COMPRESSION_NONE, 4, 0, 0, top}},
        {"TIFF gray and alpha, 16 x 32 tiles", 50, 70, {2, 8, contig, COMPRESSION_LZW, 0, 16, 32, top}},
        {"TIFF RGB, planes apart, tiles", 40, 33, {3, 8, apart, COMPRESSION_NONE, 0, 32, 16, top}},
        {"TIFF bilevel", 75, 12, {1, 1, contig, COMPRESSION_CCITTFAX4, 12, 0, 0, top}},
        {"TIFF gray, bottom right", 27, 18, {1, 8, contig, COMPRESSION_NONE, 5, 0, 0, ORIENTATION_BOTRIGHT}},
    };
    for (const auto& c : tiffs)
        p.push_back({c.name, Tiff(c.w, c.h, c.shape, static_cast<uint32_t>(c.w * 7 + c.h)), tbd::ReadTiff, tbd::OpenTiffRows});
#endif
    return p;
}

Bytes Through(std::unique_ptr<tbd::CRowReader> r, const tbd::SHalftone& how, uint32_t band) {
    tbd::SFlow flow;
    flow.bandRows = band;
    tbd::SChainPlan chain;
    chain.halftone = how;
    chain.flow = &flow;
    tbd::SOutputForm form;
    form.width = r->Info().width;
    form.height = r->Info().height;
    form.depth = 8;
    form.source = &r->Info();
    Bytes out;
    tbd::CVectorSink sink(out);
    const tbd::CStatus st = tbd::RunChain(*r, chain, form, tbd::OpenBmpWriter, sink);
    EXPECT_TRUE(st.ok()) << st.reason;
    return out;
}

// Every row of a reader through the default chain into a BMP in memory: how it ends.
tbd::CStatus ToTheEnd(tbd::CRowReader& rows) {
    Bytes out;
    tbd::CVectorSink sink(out);
    tbd::SOutputForm form;
    form.width = rows.Info().width;
    form.height = rows.Info().height;
    form.depth = 8;
    return tbd::RunChain(rows, tbd::SChainPlan(), form, tbd::OpenBmpWriter, sink);
}

}  // namespace

TEST(StreamingFormats, RowsGiveThePictureReadWhole) {
    const std::vector<SPicture> pictures = Pictures();
    if (pictures.empty()) GTEST_SKIP() << "built without PNG, JPEG and TIFF";
    for (const SPicture& p : pictures)
        for (size_t m = 0; m < tbd::MethodCount(); ++m) {
            tbd::SHalftone how;
            how.method = &tbd::MethodAt(m);
            tbd::CMemorySource src(p.bytes.data(), p.bytes.size());
            std::unique_ptr<tbd::CRowReader> whole;
            ASSERT_TRUE(tbd::PlaneRows(p.whole, src, tbd::SReadOptions(), whole).ok()) << p.name;
            const Bytes want = Through(std::move(whole), how, 100000);
            for (uint32_t band : {1u, 8u}) {
                tbd::CMemorySource again(p.bytes.data(), p.bytes.size());
                std::unique_ptr<tbd::CRowReader> rows;
                const tbd::CStatus st = p.rows(again, tbd::SReadOptions(), rows);
                ASSERT_TRUE(st.ok()) << p.name << ": " << st.reason;
                ASSERT_EQ(Through(std::move(rows), how, band), want) << p.name << ", " << how.method->name << ", bands of " << band;
            }
        }
}

#if defined(TBD_HAVE_TIFF)
// Colour rows stored turned, wide enough for a wavefront of several threads, which makes the
// gray rows of an upright picture itself: the stored rows are made gray and turned first, and
// the bytes are those of the picture held whole on one thread, in any banding.
TEST(StreamingFormats, TurnedColourRowsForSeveralDiffusionThreadsAreMadeGrayBeforeTheyTurn) {
    const Bytes file = Tiff(4200, 70, {3, 8, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 16, 0, 0, ORIENTATION_BOTRIGHT}, 21);
    tbd::SHalftone how;
    how.method = &tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg")));
    tbd::CMemorySource src(file.data(), file.size());
    std::unique_ptr<tbd::CRowReader> whole;
    ASSERT_TRUE(tbd::PlaneRows(tbd::ReadTiff, src, tbd::SReadOptions(), whole).ok());
    const Bytes want = Through(std::move(whole), how, 100000);
    how.threads = 4;
    for (uint32_t band : {16u, 100000u}) {
        tbd::CMemorySource again(file.data(), file.size());
        std::unique_ptr<tbd::CRowReader> rows;
        ASSERT_TRUE(tbd::OpenTiffRows(again, tbd::SReadOptions(), rows).ok());
        ASSERT_EQ(rows->Info().orientation, ORIENTATION_BOTRIGHT);
        ASSERT_EQ(Through(std::move(rows), how, band), want) << "bands of " << band;
    }
}
#endif

// Held whole for a palette, a picture keeps its colours: the plane's rows are the red, green and
// blue of the rows the reader streams (alpha over the paper), whatever its layout and depth.
TEST(StreamingFormats, APlaneHeldWholeForColoursHoldsTheRowsColours) {
    tbd::SReadOptions colours;
    colours.colours = true;
    for (const SPicture& p : Pictures()) {
        tbd::CMemorySource src(p.bytes.data(), p.bytes.size());
        std::unique_ptr<tbd::CRowReader> rows, whole;
        ASSERT_TRUE(p.rows(src, tbd::SReadOptions(), rows).ok()) << p.name;
        // held whole here too, or rows as stored that the chain turns: the tool's tests compare
        // them with Pillow's
        if (rows->Info().toned || rows->Info().orientation != 1) continue;
        tbd::CMemorySource again(p.bytes.data(), p.bytes.size());
        ASSERT_TRUE(tbd::PlaneRows(p.whole, again, colours, whole).ok()) << p.name;
        const tbd::SPictureInfo& info = rows->Info();
        ASSERT_EQ(whole->Info().layout, tbd::ERowLayout::Rgb) << p.name;
        ASSERT_FALSE(whole->Info().toned) << p.name;
        ASSERT_EQ(whole->Info().width, info.width);
        ASSERT_EQ(whole->Info().height, info.height);
        Bytes row(size_t{info.width} * tbd::BytesPerPixel(info.layout)), want(3 * size_t{info.width}), got(want.size());
        for (uint32_t y = 0; y < info.height; ++y) {
            ASSERT_TRUE(rows->ReadRows(row.data(), 0, 1).ok()) << p.name;
            ASSERT_TRUE(whole->ReadRows(got.data(), 0, 1).ok()) << p.name;
            tbd::ColourRow(colours.tone, info.layout, row.data(), want.data(), info.width);
            ASSERT_EQ(got, want) << p.name << ", row " << y;
        }
    }
}

// A file cut short in the middle of its rows is refused when the reader gets there.
TEST(StreamingFormats, ATruncatedPictureFailsInItsRows) {
    for (const SPicture& p : Pictures()) {
        if (std::string(p.name).find("interlaced") != std::string::npos) continue;
        const Bytes cut(p.bytes.begin(), p.bytes.begin() + static_cast<long>(p.bytes.size() * 2 / 3));
        tbd::CMemorySource src(cut.data(), cut.size());
        std::unique_ptr<tbd::CRowReader> rows;
        tbd::CStatus st = p.rows(src, tbd::SReadOptions(), rows);
        if (st.ok()) st = ToTheEnd(*rows);
        EXPECT_EQ(st.kind, tbd::EStatus::BadPicture) << p.name << ": " << st.reason;
    }
}

#if defined(TBD_HAVE_PNG)
namespace {

// CRC-32 bit by bit, as PNG defines it: the test's own, not zlib's.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Where each chunk starts, after the signature.
std::vector<size_t> ChunkStarts(const Bytes& png) {
    std::vector<size_t> at;
    for (size_t i = 8; i + 12 <= png.size(); i += 12 + Be32(&png[i])) at.push_back(i);
    return at;
}

// The picture's bytes seen as a file is (no Data()): read ahead through a window.
class CFileLike final : public tbd::CByteSource {
public:
    explicit CFileLike(const Bytes& b) : m_b(b) {}
    uint64_t Size() const override { return m_b.size(); }
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override {
        if (offset > m_b.size() || m_b.size() - offset < n) return false;
        std::copy_n(m_b.begin() + static_cast<std::ptrdiff_t>(offset), n, dst);
        return true;
    }

private:
    const Bytes& m_b;
};

}  // namespace

// A picture several times the read-ahead's window, whose critical chunks' CRCs are checked by
// the read-ahead's thread (the decoder's own check of them is off): a damaged CRC of the
// header, of image data at the start, middle and end, or of IEND is refused with the
// decoder's own reason, read from memory or as a file, threaded or not; a damaged CRC of an
// ancillary chunk (pHYs) drops that chunk and nothing else, as PNG decoders do.
TEST(StreamingFormats, PngCrcsAreCheckedAsTheFileIsReadAhead) {
    Bytes good = Png(1024, 800, SPNG_COLOR_TYPE_TRUECOLOR, 8, 21);
    {  // a pHYs of 300 dpi after the header
        Bytes phys = {0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1};
        const uint32_t crc = Crc32(phys.data() + 4, phys.size() - 4);
        for (int k = 3; k >= 0; --k) phys.push_back(static_cast<uint8_t>(crc >> (8 * k)));
        good.insert(good.begin() + 33, phys.begin(), phys.end());
    }
    ASSERT_GT(good.size(), 2 * tbd::CReadAhead::kAhead);
    const std::vector<size_t> chunks = ChunkStarts(good);
    std::vector<size_t> idats;
    size_t phys = 0;
    for (size_t c : chunks) {
        if (std::equal(good.begin() + static_cast<long>(c) + 4, good.begin() + static_cast<long>(c) + 8, "IDAT")) idats.push_back(c);
        if (std::equal(good.begin() + static_cast<long>(c) + 4, good.begin() + static_cast<long>(c) + 8, "pHYs")) phys = c;
    }
    ASSERT_GE(idats.size(), 4u);
    for (size_t c : chunks)
        ASSERT_EQ(Crc32(&good[c + 4], 4 + Be32(&good[c])), Be32(&good[c + 8 + Be32(&good[c])]));  // the oracle agrees
    const struct {
        const char* name;
        size_t chunk;
    } damages[] = {{"header", chunks.front()},
                   {"first image data", idats.front()},
                   {"image data in the middle", idats[idats.size() / 2]},
                   {"last image data", idats.back()},
                   {"end", chunks.back()},
                   {"resolution", phys}};
    tbd::SHalftone how;
    how.method = &tbd::MethodAt(0);
    Bytes want;
    for (unsigned threads : {1u, 0u})
        for (bool file : {false, true}) {
            tbd::SReadOptions options;
            options.threads = threads;
            const std::string where = std::string(file ? "a file" : "memory") + (threads == 1 ? ", one thread" : ", threads");
            {
                tbd::CMemorySource memory(good.data(), good.size());
                CFileLike fileLike(good);
                std::unique_ptr<tbd::CRowReader> rows;
                ASSERT_TRUE(tbd::OpenPngRows(file ? static_cast<tbd::CByteSource&>(fileLike) : memory, options, rows).ok()) << where;
                EXPECT_EQ(rows->Info().resolution.XPerMetre(), 11811u) << where;
                const Bytes got = Through(std::move(rows), how, 16);
                if (want.empty()) want = got;
                EXPECT_EQ(got, want) << where;
            }
            for (const auto& d : damages) {
                Bytes bad = good;
                bad[d.chunk + 8 + Be32(&good[d.chunk])] ^= 0x40;
                tbd::CMemorySource memory(bad.data(), bad.size());
                CFileLike fileLike(bad);
                std::unique_ptr<tbd::CRowReader> rows;
                tbd::CStatus st = tbd::OpenPngRows(file ? static_cast<tbd::CByteSource&>(fileLike) : memory, options, rows);
                if (d.chunk == phys) {
                    ASSERT_TRUE(st.ok()) << where << ": " << st.reason;
                    EXPECT_FALSE(rows->Info().resolution.known()) << where;
                    EXPECT_EQ(Through(std::move(rows), how, 16).size(), want.size()) << where;
                    continue;
                }
                if (st.ok()) st = ToTheEnd(*rows);
                EXPECT_EQ(st.kind, tbd::EStatus::BadPicture) << d.name << ", " << where << ": " << st.reason;
                EXPECT_NE(std::string(st.reason).find("checksum"), std::string::npos) << d.name << ", " << where << ": " << st.reason;
            }
        }
}
#endif

#if defined(TBD_HAVE_JPEG)
// A picture large enough for several decoders, each taking every n-th band of rows, gives the
// rows of one decoder; cut short, it fails in its rows as one decoder does.
TEST(StreamingFormats, SeveralJpegDecodersGiveTheRowsOfOne) {
    struct {
        const char* name;
        Bytes bytes;
    } pictures[] = {
        {"colour", Jpeg(2048, 2061, 3, false, 11)},  // 4:2:0, the last band short
        {"gray", Jpeg(2112, 2000, 1, false, 12)},
    };
    tbd::SHalftone how;
    how.method = &tbd::MethodAt(0);
    for (const auto& p : pictures) {
        Bytes want;
        for (unsigned threads : {1u, 8u}) {
            tbd::SReadOptions options;
            options.threads = threads;
            tbd::CMemorySource src(p.bytes.data(), p.bytes.size());
            std::unique_ptr<tbd::CRowReader> rows;
            const tbd::CStatus st = tbd::OpenJpegRows(src, options, rows);
            ASSERT_TRUE(st.ok()) << p.name << ": " << st.reason;
            const Bytes got = Through(std::move(rows), how, threads == 1 ? 64 : 7);
            if (threads == 1) {
                want = got;
            } else {
                EXPECT_EQ(got, want) << p.name;
            }
        }
        const Bytes cut(p.bytes.begin(), p.bytes.begin() + static_cast<long>(p.bytes.size() / 2));
        for (unsigned threads : {1u, 8u}) {
            tbd::SReadOptions options;
            options.threads = threads;
            tbd::CMemorySource src(cut.data(), cut.size());
            std::unique_ptr<tbd::CRowReader> rows;
            tbd::CStatus st = tbd::OpenJpegRows(src, options, rows);
            if (st.ok()) st = ToTheEnd(*rows);
            EXPECT_EQ(st.kind, tbd::EStatus::BadPicture) << p.name << ", " << threads << " threads: " << st.reason;
        }
    }
}
#endif
