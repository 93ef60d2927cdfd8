// Rows streamed through the chain in bands give the bytes of the picture held whole: every
// method, every input kind and row order, every writer (into a sink that places bytes and one
// that cannot), bands of one row, of a few, and larger than the picture, with and without the
// stage threads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BmpCodec.h"
#include "Chain.h"
#include "ConvertStage.h"
#include "FormatCodecs.h"
#include "Methods.h"
#include "Pipeline.h"
#include "PictureJob.h"
#include "support/BmpBuilder.h"

using namespace testsupport;

namespace {

// Appends only, as a pipe does.
class CPipeSink final : public tbd::CByteSink {
public:
    explicit CPipeSink(Bytes& out) : m_out(out) {}
    bool Write(const uint8_t* data, size_t n) override {
        m_out.insert(m_out.end(), data, data + n);
        return true;
    }

private:
    Bytes& m_out;
};

struct SInput {
    const char* name;
    Bytes bytes;
};

Bytes Bmp(int w, int h, uint16_t bits, uint32_t seed, bool topDown = false) {
    BmpParts p;
    p.width = w;
    p.height = topDown ? -h : h;
    p.bitCount = bits;
    if (bits <= 8) {
        for (int k = 0; k < (1 << bits); ++k) {
            const uint8_t v = static_cast<uint8_t>(k * 255 / ((1 << bits) - 1));
            p.palette.push_back({static_cast<uint8_t>(255 - v), v, static_cast<uint8_t>(v / 2), static_cast<uint8_t>(k)});
        }
    }
    const size_t row = (static_cast<size_t>(w) * bits + 7) / 8;
    p.pixelData = PadRows(NoiseBytes(row * static_cast<size_t>(h), seed), row, static_cast<size_t>(h));
    return BuildBmp(p);
}

// An RLE8 picture: runs, absolute runs, a delta and ends of line, rows cut short.
Bytes Rle8(int w, int h) {
    BmpParts p;
    p.width = w;
    p.height = h;
    p.bitCount = 8;
    p.compression = 1;
    p.palette = GrayPalette(9);
    for (int y = 0; y < h; ++y) {
        if (y == 3) {
            p.pixelData.insert(p.pixelData.end(), {0, 2, 5, 2});  // delta: 5 on, 2 rows down
            y += 2;
        }
        p.pixelData.insert(p.pixelData.end(), {static_cast<uint8_t>(w / 3), static_cast<uint8_t>(y * 11)});
        p.pixelData.insert(p.pixelData.end(), {0, 4, 200, 10, 90, 250});
        p.pixelData.insert(p.pixelData.end(), {0, 0});
    }
    p.pixelData.insert(p.pixelData.end(), {0, 1});
    return BuildBmp(p);
}

Bytes Pnm(const char* magic, int w, int h, int channels, uint32_t seed) {
    const std::string head = std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes b(head.begin(), head.end());
    const Bytes px = NoiseBytes(static_cast<size_t>(w * h * channels), seed);
    b.insert(b.end(), px.begin(), px.end());
    return b;
}

std::vector<SInput> Inputs() {
    return {
        {"24-bit bottom-up", Bmp(61, 37, 24, 1)},
        {"24-bit top-down", Bmp(61, 37, 24, 2, true)},
        {"8-bit palette", Bmp(45, 29, 8, 3)},
        {"4-bit palette", Bmp(33, 21, 4, 4)},
        {"1-bit", Bmp(70, 9, 1, 5)},
        {"32-bit", Bmp(19, 23, 32, 6)},
        {"RLE8", Rle8(50, 24)},
        {"PPM", Pnm("P6", 41, 27, 3, 7)},
        {"PGM", Pnm("P5", 30, 31, 1, 8)},
    };
}

struct SOutput {
    const char* name;
    tbd::OpenWriterFn open;
    int depth;
};

std::vector<SOutput> Outputs() {
    std::vector<SOutput> o = {{"BMP 8-bit", tbd::OpenBmpWriter, 8}, {"BMP 1-bit", tbd::OpenBmpWriter, 1},
                              {"PBM", tbd::OpenPnmWriter, 1}};
#if defined(TBD_HAVE_PNG)
    o.push_back({"PNG 1-bit", tbd::OpenPngWriter, 1});
    o.push_back({"PNG 8-bit", tbd::OpenPngWriter, 8});
#endif
#if defined(TBD_HAVE_TIFF)
    o.push_back({"TIFF G4", tbd::OpenTiffWriter, 1});
#endif
    return o;
}

tbd::SOutputForm OutputFormOf(const tbd::CRowReader& r, int depth) {
    tbd::SOutputForm form;
    form.width = r.Info().width;
    form.height = r.Info().height;
    form.depth = depth;
    form.rowsBottomUp = r.Info().bottomUp;
    form.source = &r.Info();
    return form;
}

std::unique_ptr<tbd::CRowReader> Open(const Bytes& in, tbd::CByteSource& src) {
    std::unique_ptr<tbd::CRowReader> r;
    const tbd::CStatus st = (in[0] == 'B' ? tbd::OpenBmpRows : tbd::OpenPnmRows)(src, tbd::SReadOptions(), r);
    EXPECT_TRUE(st.ok()) << st.reason;
    return r;
}

// The picture held whole: every row read at once, turned gray and halftoned as one plane,
// and given to the writer in one call.
Bytes Whole(const Bytes& in, const tbd::SHalftone& how, const SOutput& out, bool pipe) {
    tbd::CMemorySource src(in.data(), in.size());
    std::unique_ptr<tbd::CRowReader> r = Open(in, src);
    const tbd::SPictureInfo& info = r->Info();
    const size_t rowBytes = size_t{info.width} * tbd::BytesPerPixel(info.layout);
    Bytes rows(rowBytes * info.height + 1), gray(size_t{info.width} * info.height + 1);
    EXPECT_TRUE(r->ReadRows(rows.data(), static_cast<ptrdiff_t>(rowBytes), info.height).ok());
    EXPECT_TRUE(r->Finish().ok());
    tbd::CRowConverter hub;
    hub.Start(info, tbd::STone(), tbd::ERowLayout::Gray);
    for (uint32_t y = 0; y < info.height; ++y) {
        if (hub.PassThrough()) {
            std::copy(rows.begin() + static_cast<long>(y * rowBytes), rows.begin() + static_cast<long>(y * rowBytes + info.width),
                      gray.begin() + static_cast<long>(y * info.width));
        } else {
            hub.Convert(rows.data() + y * rowBytes, gray.data() + size_t{y} * info.width);
        }
    }
    EXPECT_TRUE(tbd::Halftone(how, gray.data(), gray.data(), info.width, info.height).ok());
    Bytes file;
    tbd::CVectorSink placeable(file);
    CPipeSink appending(file);
    tbd::CByteSink& sink = pipe ? static_cast<tbd::CByteSink&>(appending) : placeable;
    std::unique_ptr<tbd::CRowSink> w;
    EXPECT_TRUE(out.open(OutputFormOf(*r, out.depth), sink, w).ok());
    EXPECT_TRUE(w->Put(gray.data(), static_cast<ptrdiff_t>(info.width), info.height).ok());
    EXPECT_TRUE(w->Close().ok());
    return file;
}

Bytes Streamed(const Bytes& in, const tbd::SHalftone& how, const SOutput& out, bool pipe, const tbd::SFlow& flow) {
    tbd::CMemorySource src(in.data(), in.size());
    std::unique_ptr<tbd::CRowReader> r = Open(in, src);
    tbd::SChainPlan chain;
    chain.halftone = how;
    chain.flow = &flow;
    Bytes file;
    tbd::CVectorSink placeable(file);
    CPipeSink appending(file);
    tbd::CByteSink& sink = pipe ? static_cast<tbd::CByteSink&>(appending) : placeable;
    const tbd::CStatus st = tbd::RunChain(*r, chain, OutputFormOf(*r, out.depth), out.open, sink);
    EXPECT_TRUE(st.ok()) << st.reason;
    return file;
}

}  // namespace

TEST(Streaming, EveryBandingGivesThePictureHeldWhole) {
    const std::vector<SInput> inputs = Inputs();
    const std::vector<SOutput> outputs = Outputs();
    size_t runs = 0;
    for (const SInput& in : inputs)
        for (size_t m = 0; m < tbd::MethodCount(); ++m)
            for (const SOutput& out : outputs) {
                tbd::SHalftone how;
                how.method = &tbd::MethodAt(m);
                how.serpentine = m % 3 == 0 && how.method->matrix != nullptr;
                how.invert = m % 4 == 1;
                // The writers' two ways, by turns: a sink that places bytes and one that appends.
                const bool pipe = (m + runs) % 2 == 1;
                const Bytes want = Whole(in.bytes, how, out, pipe);
                ASSERT_GT(want.size(), 16u) << in.name << " " << out.name;
                for (uint32_t band : {1u, 7u, 100000u})
                    for (bool threaded : {false, true}) {
                        tbd::SFlow flow;
                        flow.bandRows = band;
                        flow.threaded = threaded;
                        ASSERT_EQ(Streamed(in.bytes, how, out, pipe, flow), want)
                            << in.name << ", " << how.method->name << ", " << out.name << (pipe ? " to a pipe" : "")
                            << ", bands of " << band << (threaded ? ", threaded" : "");
                        ++runs;
                    }
            }
}

// A picture large enough to take the planned bands and threads, and the wavefront's.
TEST(Streaming, APictureLargeEnoughForThreadsGivesThePictureHeldWhole) {
    const Bytes in = Bmp(4200, 300, 24, 11);
    for (const char* method : {"bayer8", "bluenoise", "floyd-steinberg", "atkinson", "jarvis"})
        for (const SOutput& out : Outputs()) {
            tbd::SHalftone how;
            how.method = &tbd::MethodAt(static_cast<size_t>(tbd::FindMethod(method)));
            how.threads = 4;
            const Bytes want = Whole(in, how, out, false);
            tbd::CMemorySource src(in.data(), in.size());
            std::unique_ptr<tbd::CRowReader> r = Open(in, src);
            tbd::SChainPlan chain;
            chain.halftone = how;
            chain.threads = 4;
            Bytes file;
            tbd::CVectorSink sink(file);
            ASSERT_TRUE(tbd::RunChain(*r, chain, OutputFormOf(*r, out.depth), out.open, sink).ok());
            ASSERT_EQ(file, want) << method << ", " << out.name;
        }
}

namespace {

// Stages inserted between the conversion and the halftone: every other row (the first, the
// third, ...) and the left half of each, passed on two rows at a time, so that the writer's
// picture is smaller than the reader's and comes in bands the chain did not plan.
class CHalfPicture final : public tbd::CRowSink {
public:
    CHalfPicture(tbd::CRowSink& next, uint32_t width) : m_next(next), m_width(width) {}
    tbd::CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        for (uint32_t r = 0; r < count; ++r, ++m_row) {
            if (m_row % 2 != 0) continue;
            const uint8_t* row = rows + static_cast<ptrdiff_t>(r) * stride;
            m_held.insert(m_held.end(), row, row + m_width);
            if (++m_heldRows == 2) {
                const tbd::CStatus st = Flush();
                if (!st.ok()) return st;
            }
        }
        return tbd::CStatus::Success();
    }
    tbd::CStatus Close() override {
        const tbd::CStatus st = Flush();
        return st.ok() ? m_next.Close() : st;
    }

private:
    tbd::CStatus Flush() {
        const tbd::CStatus st =
            m_heldRows == 0 ? tbd::CStatus::Success() : m_next.Put(m_held.data(), static_cast<ptrdiff_t>(m_width), m_heldRows);
        m_held.clear();
        m_heldRows = 0;
        return st;
    }
    tbd::CRowSink& m_next;
    uint32_t m_width;
    Bytes m_held;
    uint32_t m_row = 0, m_heldRows = 0;
};

class CHalfInsert final : public tbd::CStageInsert {
public:
    tbd::CStatus Plan(const tbd::SPictureInfo& input, tbd::SPictureInfo& output) override {
        output = input;
        output.width = input.width / 2;
        output.height = (input.height + 1) / 2;
        return tbd::CStatus::Success();
    }
    tbd::CStatus Make(const tbd::SPictureInfo& input, tbd::CRowSink& next, std::unique_ptr<tbd::CRowSink>& head) override {
        head.reset(new CHalfPicture(next, input.width / 2));
        return tbd::CStatus::Success();
    }
};

}  // namespace

TEST(Streaming, StagesInsertedBeforeTheHalftoneSetThePictureTheWriterGets) {
    const Bytes in = Bmp(61, 37, 24, 21);
    tbd::SHalftone how;
    how.method = &tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg")));
    // The reference: the picture held whole, cut by hand, halftoned and written at once.
    tbd::CMemorySource src(in.data(), in.size());
    std::unique_ptr<tbd::CRowReader> r = Open(in, src);
    const tbd::SPictureInfo& info = r->Info();
    const uint32_t w = info.width / 2, h = (info.height + 1) / 2;
    Bytes rows(size_t{info.width} * 3 * info.height), gray(info.width), cut;
    ASSERT_TRUE(r->ReadRows(rows.data(), static_cast<ptrdiff_t>(info.width) * 3, info.height).ok());
    tbd::CRowConverter hub;
    hub.Start(info, tbd::STone(), tbd::ERowLayout::Gray);
    for (uint32_t y = 0; y < info.height; y += 2) {
        hub.Convert(rows.data() + size_t{y} * info.width * 3, gray.data());
        cut.insert(cut.end(), gray.begin(), gray.begin() + w);
    }
    ASSERT_TRUE(tbd::Halftone(how, cut.data(), cut.data(), w, h).ok());
    Bytes want;
    tbd::CVectorSink wantSink(want);
    tbd::SOutputForm form = OutputFormOf(*r, 8);
    form.width = w;
    form.height = h;
    std::unique_ptr<tbd::CRowSink> writer;
    ASSERT_TRUE(tbd::OpenBmpWriter(form, wantSink, writer).ok());
    ASSERT_TRUE(writer->Put(cut.data(), static_cast<ptrdiff_t>(w), h).ok());
    ASSERT_TRUE(writer->Close().ok());

    CHalfInsert insert;
    for (uint32_t band : {1u, 5u, 100u})
        for (bool threaded : {false, true}) {
            tbd::CMemorySource again(in.data(), in.size());
            std::unique_ptr<tbd::CRowReader> reader = Open(in, again);
            tbd::SFlow flow;
            flow.bandRows = band;
            flow.threaded = threaded;
            tbd::SChainPlan chain;
            chain.halftone = how;
            chain.between = &insert;
            chain.flow = &flow;
            Bytes got;
            tbd::CVectorSink sink(got);
            ASSERT_TRUE(tbd::RunChain(*reader, chain, OutputFormOf(*reader, 8), tbd::OpenBmpWriter, sink).ok());
            ASSERT_EQ(got, want) << "bands of " << band << (threaded ? ", threaded" : "");
        }
}
