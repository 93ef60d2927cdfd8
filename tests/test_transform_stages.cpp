// The picture stages on rows: each one's output against a reference made another way (the
// definition, pixel by pixel), the same output for every way of cutting the input into bands,
// and refusals of a wrong feed. Resizing against Pillow is in tests/transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CanvasStage.h"
#include "Chain.h"
#include "CropStage.h"
#include "CurveStage.h"
#include "LinearLight.h"
#include "NormalizeStage.h"
#include "OrientStage.h"
#include "ResizeStage.h"
#include "RotateStage.h"
#include "SharpenStage.h"
#include "StageMemory.h"
#include "StageChain.h"
#include "TransformChain.h"

using namespace tbd;

namespace {

struct SPicture {
    SRowFormat format;
    std::vector<uint8_t> pixels;
    uint8_t* Row(uint32_t y) { return pixels.data() + format.RowBytes() * y; }
    const uint8_t* Pixel(uint32_t x, uint32_t y) const {
        return pixels.data() + format.RowBytes() * y + size_t{x} * BytesPerPixel(format.layout);
    }
};

SPicture Pattern(uint32_t w, uint32_t h, ERowLayout kind) {
    SPicture p{{w, h, kind}, {}};
    p.pixels.resize(p.format.RowBytes() * h);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>((i * 37 + (i / 7) * 11) % 256);
    return p;
}

class CCollect final : public CRowSink {
public:
    SPicture out;
    unsigned closed = 0;
    // Rows are appended in the order they come, without any padding the stride may hold, so a
    // stage that sends them out of order yields a wrong picture. out.format must already be set,
    // as its RowBytes decides how much of each row is copied.
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i)
            out.pixels.insert(out.pixels.end(), RowAt(rows, stride, i), RowAt(rows, stride, i) + out.format.RowBytes());
        return CStatus::Success();
    }
    CStatus Close() override {
        ++closed;
        return CStatus::Success();
    }
};

using MakeStage = std::function<CStatus(const SRowFormat&, CRowSink&, std::unique_ptr<CTransformStage>&)>;

// The stage's output, fed in bands of `band` rows (0: all at once).
SPicture RunStage(const MakeStage& make, SPicture in, uint32_t band) {
    // The input comes by value because Row is not const, while callers hold const pictures. The
    // sink is declared before the stage, so it outlives the stage that refers to it.
    CCollect sink;
    std::unique_ptr<CTransformStage> stage;
    CStatus st = make(in.format, sink, stage);
    EXPECT_TRUE(st.ok()) << st.reason;
    // EXPECT does not stop the function, so it returns an empty picture here before the stage
    // pointer is used.
    if (!st.ok()) return {};
    // The stage was created with a reference to this sink, but the output format is known only
    // now; it must be in place before the first Put.
    sink.out.format = stage->Output();
    const uint32_t step = band ? band : in.format.height;
    // The last band may be shorter: 19 rows in bands of 4 go in as 4, 4, 4, 4 and 3.
    for (uint32_t y = 0; y < in.format.height; y += step)
        EXPECT_TRUE(stage->Put(in.Row(y), in.format.Stride(), std::min(step, in.format.height - y)).ok());
    EXPECT_EQ(sink.closed, 0u) << "closed before the last row";
    st = stage->Close();
    EXPECT_TRUE(st.ok()) << st.reason;
    EXPECT_EQ(sink.closed, 1u) << "a stage closes the stages after it once";
    // Catches a stage that sent a row too few or too many.
    EXPECT_EQ(sink.out.pixels.size(), sink.out.format.RowBytes() * sink.out.format.height);
    return sink.out;
}

// Adapts a factory for a concrete stage to MakeStage. A unique_ptr to a derived class cannot bind
// to a reference to a unique_ptr to its base, so a local pointer is filled and then moved. Callers
// name T explicitly, since it cannot be deduced from a lambda. The pointer is moved on failure
// too, so the status must be looked at first.
template <class T>
MakeStage Wrap(std::function<CStatus(const SRowFormat&, CRowSink&, std::unique_ptr<T>&)> make) {
    return [make](const SRowFormat& f, CRowSink& s, std::unique_ptr<CTransformStage>& out) {
        std::unique_ptr<T> t;
        CStatus st = make(f, s, t);
        out = std::move(t);
        return st;
    };
}

// The reference works backwards: it is given an output position and finds the input pixel that
// belongs there, so it shares no row logic with the stage.
struct SStageCase {
    const char* name;
    MakeStage make;
    // the expected output pixel (x, y), channel k, from the input
    std::function<uint8_t(const SPicture& in, uint32_t x, uint32_t y, unsigned k)> expect;
};

// 0 gives 255 and 255 gives 128, so the result fits in a byte.
uint8_t Curve(uint8_t v) { return static_cast<uint8_t>(255 - v / 2); }

std::vector<SStageCase> Cases() {
    static uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = Curve(static_cast<uint8_t>(i));
    static const uint8_t fill[3] = {9, 99, 199};
    return {
        {"crop", Wrap<CCropStage>([](const SRowFormat& f, CRowSink& s, std::unique_ptr<CCropStage>& o) {
             o.reset(new CCropStage(f, 3, 5, f.width - 7, f.height - 9, s));
             return CStatus::Success();
         }),
         [](const SPicture& in, uint32_t x, uint32_t y, unsigned k) { return in.Pixel(x + 3, y + 5)[k]; }},
        {"canvas", Wrap<CCanvasStage>([](const SRowFormat& f, CRowSink& s, std::unique_ptr<CCanvasStage>& o) {
             return CCanvasStage::Create(f, f.width + 10, f.height + 3, 4, 2, fill, s, o);
         }),
         [](const SPicture& in, uint32_t x, uint32_t y, unsigned k) {
             const bool inside = x >= 4 && y >= 2 && x < in.format.width + 4 && y < in.format.height + 2;
             return inside ? in.Pixel(x - 4, y - 2)[k] : in.format.layout == ERowLayout::Gray ? fill[0] : fill[k];
         }},
        {"rotate 90", Wrap<CRotateStage>([](const SRowFormat& f, CRowSink& s, std::unique_ptr<CRotateStage>& o) {
             return CRotateStage::Create(f, ERotation::Quarter, s, o);
         }),
         // clockwise: the left column, read upwards, becomes the top row
         [](const SPicture& in, uint32_t x, uint32_t y, unsigned k) { return in.Pixel(y, in.format.height - 1 - x)[k]; }},
        {"rotate 180", Wrap<CRotateStage>([](const SRowFormat& f, CRowSink& s, std::unique_ptr<CRotateStage>& o) {
             return CRotateStage::Create(f, ERotation::Half, s, o);
         }),
         [](const SPicture& in, uint32_t x, uint32_t y, unsigned k) {
             return in.Pixel(in.format.width - 1 - x, in.format.height - 1 - y)[k];
         }},
        {"rotate 270", Wrap<CRotateStage>([](const SRowFormat& f, CRowSink& s, std::unique_ptr<CRotateStage>& o) {
             return CRotateStage::Create(f, ERotation::ThreeQuarters, s, o);
         }),
         [](const SPicture& in, uint32_t x, uint32_t y, unsigned k) { return in.Pixel(in.format.width - 1 - y, x)[k]; }},
        {"curve", Wrap<CCurveStage>([](const SRowFormat& f, CRowSink& s, std::unique_ptr<CCurveStage>& o) {
             return CCurveStage::Create(f, table, s, o);
         }),
         [](const SPicture& in, uint32_t x, uint32_t y, unsigned k) { return Curve(in.Pixel(x, y)[k]); }},
    };
}

TEST(Stages, EachMakesItsDefinitionWhateverTheBands) {
    for (const SStageCase& c : Cases())
        for (ERowLayout kind : {ERowLayout::Gray, ERowLayout::Rgb}) {
            const SPicture in = Pattern(23, 19, kind);
            const SPicture whole = RunStage(c.make, in, 0);
            const unsigned channels = BytesPerPixel(kind);
            bool same = true;
            for (uint32_t y = 0; y < whole.format.height; ++y)
                for (uint32_t x = 0; x < whole.format.width; ++x)
                    for (unsigned k = 0; k < channels; ++k) same &= whole.Pixel(x, y)[k] == c.expect(in, x, y, k);
            EXPECT_TRUE(same) << c.name;
            for (uint32_t band : {1u, 4u, 18u}) EXPECT_EQ(RunStage(c.make, in, band).pixels, whole.pixels) << c.name << " " << band;
        }
}

// The stages with context: the same for any banding, against references from their definitions.
TEST(Stages, SharpenIsAnUnsharpMaskOfSigmaOne) {
    SPicture in{{12, 9, ERowLayout::Gray}, std::vector<uint8_t>(12 * 9, 60)};
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 6; x < 12; ++x) in.Row(y)[x] = 180;  // a vertical edge
    MakeStage make = Wrap<CSharpenStage>([](const SRowFormat& f, CRowSink& s, std::unique_ptr<CSharpenStage>& o) {
        return CSharpenStage::Create(f, 1.0, s, o);
    });
    const SPicture out = RunStage(make, in, 0);
    // the reference: the 7 Gaussian taps, edges repeated, along the row (the rows are alike)
    double w[7], sum = 0;
    for (int i = -3; i <= 3; ++i) sum += w[i + 3] = std::exp(-i * i / 2.0);
    for (uint32_t x = 0; x < 12; ++x) {
        double blur = 0;
        for (int i = -3; i <= 3; ++i) blur += w[i + 3] / sum * in.Row(0)[std::min(11, std::max(0, int(x) + i))];
        const double v = std::min(255.0, std::max(0.0, std::floor(2.0 * in.Row(0)[x] - blur + 0.5)));
        for (uint32_t y = 0; y < 9; ++y) EXPECT_NEAR(out.Pixel(x, y)[0], v, 1) << x << "," << y;
    }
    EXPECT_LT(out.Pixel(5, 4)[0], 60);   // undershoot before the edge
    EXPECT_GT(out.Pixel(6, 4)[0], 180);  // overshoot after it
    const SPicture colour = Pattern(17, 11, ERowLayout::Rgb);
    const SPicture whole = RunStage(make, colour, 0);
    for (uint32_t band : {1u, 2u, 5u}) EXPECT_EQ(RunStage(make, colour, band).pixels, whole.pixels) << band;
    const SPicture tiny = Pattern(3, 2, ERowLayout::Gray);  // fewer rows than the reach
    EXPECT_EQ(RunStage(make, tiny, 1).pixels, RunStage(make, tiny, 0).pixels);
}

TEST(Stages, NormalizeStretchesTheHalfPercentPoints) {
    uint64_t histogram[256] = {};
    histogram[0] = 4;     // 0.4 %: below the low point
    histogram[20] = 996;  // reaches 0.5 %
    histogram[200] = 995;
    histogram[250] = 5;   // 0.25 % at the top: 200 is the high point
    uint8_t table[256];
    NormalizeTable(histogram, 2000, table);
    EXPECT_EQ(table[20], 0);
    EXPECT_EQ(table[200], 255);
    EXPECT_EQ(table[110], 128);  // (110 - 20) x 255 / 180 = 127.5, rounded up
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[250], 255);
    uint64_t flat[256] = {};
    flat[77] = 100;
    NormalizeTable(flat, 100, table);
    EXPECT_EQ(table[77], 77);  // nothing to stretch

    // auto tone: a dark picture's median (90 of 10..250) goes to mid-gray (118) by a gamma
    // above 1; a light one's by a gamma below; the ends stay; the gamma stops at 0.6 and 1.8
    struct SCase {
        int low, median, high;
        double gamma;  // 0: within the range, median at 118 +- 1
    } cases[] = {{10, 90, 250, 0}, {10, 150, 250, 0}, {0, 3, 255, 1.8}, {0, 254, 255, 0.6}};
    for (const SCase& c : cases) {
        uint64_t h[256] = {};
        h[c.low] = 30, h[c.median] = 40, h[c.high] = 30;
        const double g = NormalizeTable(h, 100, table, true);
        EXPECT_EQ(table[c.low], 0);
        EXPECT_EQ(table[c.high], 255);
        if (c.gamma == 0) {
            EXPECT_NEAR(table[c.median], 118, 1) << c.median;
            EXPECT_TRUE(c.median < 118 ? g > 1 : g < 1) << c.median << " " << g;
        } else {
            EXPECT_DOUBLE_EQ(g, c.gamma) << c.median;
        }
    }

    const SPicture in = Pattern(31, 13, ERowLayout::Rgb);
    MakeStage make = Wrap<CNormalizeStage>([](const SRowFormat& f, CRowSink& s, std::unique_ptr<CNormalizeStage>& o) {
        return CNormalizeStage::Create(f, s, o);
    });
    const SPicture whole = RunStage(make, in, 0);
    EXPECT_EQ(RunStage(make, in, 3).pixels, whole.pixels);
}

TEST(Stages, ResizeKeepsFlatColoursAndRepeatsPixelsForNearest) {
    if (!ResamplerBuiltIn(EFilter::Lanczos)) GTEST_SKIP() << "built without zimg";
    for (EFilter filter : {EFilter::Lanczos, EFilter::Mitchell, EFilter::Box, EFilter::Nearest}) {
        if (!ResamplerBuiltIn(filter)) continue;
        SPicture flat{{40, 30, ERowLayout::Rgb}, {}};
        for (int i = 0; i < 40 * 30; ++i) flat.pixels.insert(flat.pixels.end(), {17, 130, 250});
        MakeStage make = [filter](const SRowFormat& f, CRowSink& s, std::unique_ptr<CTransformStage>& o) {
            std::unique_ptr<CResizeStage> r;
            CStatus st = CResizeStage::Create(f, SRegion{2.5, 1.25, 33.3, 20.1}, 13, 57, filter, s, r);
            o = std::move(r);
            return st;
        };
        const SPicture out = RunStage(make, flat, 0);
        bool same = true;
        for (size_t i = 0; i < out.pixels.size(); i += 3)
            same &= out.pixels[i] == 17 && out.pixels[i + 1] == 130 && out.pixels[i + 2] == 250;
        EXPECT_TRUE(same) << FilterName(filter);
    }
    // nearest at 3 x: each pixel three times in each direction, exactly
    const SPicture in = Pattern(10, 7, ERowLayout::Gray);
    MakeStage nearest = [](const SRowFormat& f, CRowSink& s, std::unique_ptr<CTransformStage>& o) {
        std::unique_ptr<CResizeStage> r;
        CStatus st = CResizeStage::Create(f, SRegion{0, 0, 10, 7}, 30, 21, EFilter::Nearest, s, r);
        o = std::move(r);
        return st;
    };
    const SPicture out = RunStage(nearest, in, 2);
    bool repeated = true;
    for (uint32_t y = 0; y < 21; ++y)
        for (uint32_t x = 0; x < 30; ++x) repeated &= out.Pixel(x, y)[0] == in.Pixel(x / 3, y / 3)[0];
    EXPECT_TRUE(repeated);
}

TEST(Stages, ResizeOfGrayIsResizeOfEachColourChannel) {
    if (!ResamplerBuiltIn(EFilter::Lanczos)) GTEST_SKIP() << "built without zimg";
    const SPicture gray = Pattern(150, 90, ERowLayout::Gray);
    SPicture rgb{{150, 90, ERowLayout::Rgb}, {}};
    for (uint8_t v : gray.pixels) rgb.pixels.insert(rgb.pixels.end(), {v, v, v});
    auto make = [](const SRowFormat& f, CRowSink& s, std::unique_ptr<CTransformStage>& o) {
        std::unique_ptr<CResizeStage> r;
        CStatus st = CResizeStage::Create(f, SRegion{10, 0, 120.5, 90}, 47, 200, EFilter::Lanczos, s, r);
        o = std::move(r);
        return st;
    };
    const SPicture g = RunStage(make, gray, 5), c = RunStage(make, rgb, 0);
    ASSERT_EQ(c.pixels.size(), g.pixels.size() * 3);
    for (size_t i = 0; i < g.pixels.size(); ++i) {
        ASSERT_NEAR(c.pixels[3 * i], g.pixels[i], 1) << i;
        ASSERT_EQ(c.pixels[3 * i], c.pixels[3 * i + 2]) << i;
    }
}

// A reduction whose window would hold more than 64 MiB averages runs of source rows first,
// after the horizontal pass (a source wider than the output) or before it (narrower): its
// output is that of the direct filter on a narrow picture of the same rows (one value a row),
// within a code value, and the same for any banding.
TEST(Stages, AReductionPastItsWindowAveragesRowsAndKeepsItsOutput) {
    if (!ResamplerBuiltIn(EFilter::Lanczos)) GTEST_SKIP() << "built without zimg";
    const uint32_t height = 4096, outHeight = 8;
    auto rows = [&](uint32_t width) {
        SPicture p{{width, height, ERowLayout::Gray}, {}};
        for (uint32_t y = 0; y < height; ++y)
            p.pixels.insert(p.pixels.end(), width, static_cast<uint8_t>(255 - y * 255 / height + ((y / 97) % 5) * 9));
        return p;
    };
    auto resize = [&](uint32_t inWidth, uint32_t outWidth) {
        return [=](const SRowFormat& f, CRowSink& s, std::unique_ptr<CTransformStage>& o) {
            std::unique_ptr<CResizeStage> r;
            CStatus st = CResizeStage::Create(f, SRegion{0, 0, double(inWidth), double(height)}, outWidth, outHeight,
                                              EFilter::Lanczos, s, r);
            if (st.ok()) EXPECT_LT(r->BufferBytes(), uint64_t{16} << 20) << inWidth << " to " << outWidth;
            o = std::move(r);
            return st;
        };
    };
    const SPicture narrow = RunStage(resize(20, 20), rows(20), 0);  // a window of a few MiB: filtered directly
    ASSERT_EQ(narrow.pixels.size(), 20u * outHeight);
    for (const uint32_t inWidth : {3000u, 64u}) {
        const uint32_t outWidth = inWidth == 3000 ? 2400 : 20000;
        const SPicture in = rows(inWidth);
        const SPicture whole = RunStage(resize(inWidth, outWidth), in, 0);
        ASSERT_EQ(whole.pixels.size(), size_t{outWidth} * outHeight);
        EXPECT_EQ(RunStage(resize(inWidth, outWidth), in, 7).pixels, whole.pixels) << inWidth;
        int worst = 0;
        for (uint32_t y = 0; y < outHeight; ++y)
            for (uint32_t x : {0u, outWidth / 2, outWidth - 1})
                worst = std::max(worst, std::abs(int{whole.Pixel(x, y)[0]} - int{narrow.Pixel(10, y)[0]}));
        EXPECT_LE(worst, 1) << inWidth << " to " << outWidth;
    }
}

TEST(LinearLight, CodingBackAndForthKeepsEveryValueAndRoundsToTheNearestCode) {
    const float* lin = SrgbToLinearTable();
    EXPECT_EQ(lin[0], 0.0f);
    EXPECT_EQ(lin[255], 1.0f);
    EXPECT_NEAR(lin[128], 0.2158605, 1e-6);
    uint8_t back[256];
    LinearToSrgb(lin, back, 256);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(back[v], v);
    // values around each boundary between two codes, against the curve in double precision
    std::vector<float> probe;
    // The boundary between codes c and c + 1 is (c + 0.5) / 255, taken back to linear light. The
    // floats just below and just above it are the inputs most likely to be rounded to the wrong
    // code.
    for (int c = 0; c < 255; ++c) {
        const double b = (c + 0.5) / 255.0;
        const double l = b <= 0.04045 ? b / 12.92 : std::pow((b + 0.055) / 1.055, 2.4);
        probe.push_back(std::nextafter(static_cast<float>(l), 0.0f));
        probe.push_back(std::nextafter(static_cast<float>(l), 2.0f));
    }
    // Out-of-range input is expected to clamp to 0 and 255, and NaN to give 0.
    probe.insert(probe.end(), {-1.0f, 2.0f, std::nanf("")});
    std::vector<uint8_t> coded(probe.size());
    LinearToSrgb(probe.data(), coded.data(), probe.size());
    for (size_t i = 0; i < probe.size(); ++i) {
        // The expected code is computed from the probe itself and not assumed to be c or c + 1,
        // because storing the boundary as a float already moves it slightly.
        const double l = std::min(1.0, std::max(0.0, std::isnan(probe[i]) ? 0.0 : double(probe[i])));
        const double v = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        EXPECT_EQ(coded[i], static_cast<uint8_t>(std::floor(v * 255 + 0.5))) << i;
    }
}

TEST(Stages, RefuseAWrongFeed) {
    CCollect sink;
    const SRowFormat f{8, 4, ERowLayout::Gray};
    std::vector<uint8_t> rows(8 * 5);
    CCropStage crop(f, 0, 0, 8, 4, sink);
    EXPECT_FALSE(crop.Put(rows.data(), 8, 5).ok());  // more rows than the picture has
    CCropStage early(f, 0, 0, 8, 4, sink);
    ASSERT_TRUE(early.Put(rows.data(), 8, 3).ok());
    EXPECT_FALSE(early.Close().ok());  // one row short
    EXPECT_EQ(sink.closed, 0u);
    std::unique_ptr<CCanvasStage> canvas;
    const uint8_t fill[3] = {};
    EXPECT_FALSE(CCanvasStage::Create(f, 8, 3, 0, 0, fill, sink, canvas).ok());  // the picture does not fit
    std::unique_ptr<CResizeStage> resize;
    EXPECT_FALSE(CResizeStage::Create(f, SRegion{1, 0, 8, 4}, 4, 2, EFilter::Lanczos, sink, resize).ok());
    EXPECT_FALSE(CResizeStage::Create(f, SRegion{0, 0, 8, 4}, 0, 2, EFilter::Lanczos, sink, resize).ok());
}

TEST(Chain, NothingAskedPassesTheRowsOnAndTheStagesFollowTheOneOrder) {
    const SPicture in = Pattern(40, 20, ERowLayout::Rgb);
    SGeometryPlan plan;
    ASSERT_EQ(PlanGeometry(40, 20, SGeometryRequest{}, plan), nullptr);
    const uint8_t pad[3] = {255, 255, 255};
    auto chainOf = [&](const SGeometryPlan& p, const SToneRequest& tone) {
        return [&, p, tone](const SRowFormat& f, CRowSink& s, std::unique_ptr<CTransformStage>& o) {
            std::unique_ptr<CTransformChain> c;
            CStatus st = CTransformChain::Create(f, p, EFilter::Lanczos, pad, tone, s, c);
            o = std::move(c);
            return st;
        };
    };
    EXPECT_EQ(RunStage(chainOf(plan, SToneRequest{}), in, 3).pixels, in.pixels);
    // crop (none's cut), then the canvas, then the turn: the padding ends up on the right
    SGeometryRequest r;
    ASSERT_EQ(ParseResize("30x26", r.resize), nullptr);
    r.fit = EFit::None;
    r.gravity = EGravity::TopLeft;
    r.rotation = ERotation::Quarter;
    ASSERT_EQ(PlanGeometry(40, 20, r, plan), nullptr);
    SToneRequest tone;
    tone.curve.gamma = 2;
    const SPicture out = RunStage(chainOf(plan, tone), in, 7);
    ASSERT_TRUE(out.format.width == 26 && out.format.height == 30);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 26; ++x) {
            // turned clockwise: output (x, y) is canvas (y, 25 - x); canvas rows 20 to 25 are padding
            const uint32_t cx = y, cy = 25 - x;
            if (cy >= 20) {
                ASSERT_EQ(out.Pixel(x, y)[0], 255);
            } else {
                const double v = std::pow(in.Pixel(cx, cy)[1] / 255.0, 0.5);
                ASSERT_EQ(out.Pixel(x, y)[1], static_cast<uint8_t>(std::floor(v * 255 + 0.5)));
            }
        }
}

TEST(Chain, TheBuilderMakesLastFirstAndNamesTheStagesThatHoldThePicture) {
    // Stages that add their number to every byte, made last to first, each ahead of the one after.
    class CAdd final : public CRowSink {
    public:
        CAdd(uint8_t add, CRowSink& next) : m_add(add), m_next(next) {}
        CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
            std::vector<uint8_t> row(size_t(count) * 4);
            for (uint32_t i = 0; i < count; ++i)
                for (size_t x = 0; x < 4; ++x) row[i * 4 + x] = static_cast<uint8_t>(RowAt(rows, stride, i)[x] * 2 + m_add);
            return m_next.Put(row.data(), 4, count);
        }
        CStatus Close() override { return m_next.Close(); }

    private:
        uint8_t m_add;
        CRowSink& m_next;
    };
    std::string order;
    auto stage = [&](const char* name, uint8_t add, bool whole, bool fails = false) {
        SStageDescriptor d;
        d.name = name;
        d.wholePicture = whole;
        d.make = [&order, name, add, fails](CRowSink& next, std::unique_ptr<CRowSink>& out) {
            order += name;
            if (fails) return CStatus::Fail(EStatus::TooLarge, name);
            out.reset(new CAdd(add, next));
            return CStatus::Success();
        };
        return d;
    };
    CCollect end;
    end.out.format = SRowFormat{4, 1, ERowLayout::Gray};
    CStageChain chain;
    ASSERT_TRUE(chain.Build({stage("a", 1, false), stage("b", 2, true), stage("c", 3, false)}, end).ok());
    EXPECT_EQ(order, "cba");
    EXPECT_EQ(chain.StageCount(), 3u);
    ASSERT_EQ(chain.WholePictureStages().size(), 1u);
    EXPECT_STREQ(chain.WholePictureStages()[0], "b");
    const uint8_t row[4] = {0, 1, 2, 3};
    ASSERT_TRUE(chain.Put(row, 4, 1).ok() && chain.Close().ok());
    // ((v * 2 + 1) * 2 + 2) * 2 + 3: a first, c last
    EXPECT_EQ(end.out.pixels, (std::vector<uint8_t>{11, 19, 27, 35}));
    EXPECT_EQ(end.closed, 1u);
    // a stage that cannot be made: its refusal, and no stage left
    order.clear();
    const CStatus st = chain.Build({stage("a", 1, false), stage("b", 2, true, true), stage("c", 3, false)}, end);
    EXPECT_EQ(st.kind, EStatus::TooLarge);
    EXPECT_EQ(order, "cb");
    EXPECT_EQ(chain.StageCount(), 0u);
    EXPECT_TRUE(chain.WholePictureStages().empty());

    // the picture stages name the turn and normalize as the ones that hold the picture
    SGeometryRequest r;
    ASSERT_EQ(ParseCrop("10x8+2+2", r.cropRect), nullptr);
    r.crop = true;
    r.rotation = ERotation::Quarter;
    SGeometryPlan plan;
    ASSERT_EQ(PlanGeometry(20, 16, r, plan), nullptr);
    SToneRequest tone;
    tone.normalize = true;
    const uint8_t pad[3] = {255, 255, 255};
    std::unique_ptr<CTransformChain> stages;
    ASSERT_TRUE(CTransformChain::Create(SRowFormat{20, 16, ERowLayout::Gray}, plan, EFilter::Lanczos, pad, tone, end, stages).ok());
    EXPECT_EQ(stages->StageCount(), 3u);
    ASSERT_EQ(stages->WholePictureStages().size(), 2u);
    EXPECT_STREQ(stages->WholePictureStages()[0], "the rotation");
    EXPECT_STREQ(stages->WholePictureStages()[1], "normalize");
}

// What a stage that holds the whole picture takes is asked of the chain's memory by the
// builder before the stage is made, last stage first as they are made; a refusal names what
// it holds and leaves no stage made after it.
TEST(Chain, TheBuilderAsksTheMemoryForWhatEachWholePictureStageHolds) {
    std::string made;
    auto stage = [&made](const char* name, uint64_t held, const char* what) {
        SStageDescriptor d;
        d.name = name;
        d.wholePicture = held != 0;
        d.heldBytes = held;
        d.held = what;
        d.make = [&made, name](CRowSink&, std::unique_ptr<CRowSink>&) {
            made += name;
            return CStatus::Success();
        };
        return d;
    };
    const uint64_t MiB = uint64_t{1} << 20;
    CCollect end;
    CStageChain chain;
    CStageMemory roomy(6 * MiB);
    ASSERT_TRUE(chain.Build({stage("a", 2 * MiB, "a's picture"), stage("b", 0, nullptr), stage("c", 4 * MiB, nullptr)}, end, &roomy).ok());
    EXPECT_EQ(made, "cba");
    EXPECT_EQ(roomy.Left(), 0u);
    made.clear();
    CStageMemory tight(5 * MiB);
    const CStatus st = chain.Build({stage("a", 2 * MiB, "a's picture"), stage("b", 0, nullptr), stage("c", 4 * MiB, nullptr)}, end, &tight);
    EXPECT_EQ(st.kind, EStatus::TooLarge);
    EXPECT_NE(std::string(st.reason).find("a's picture would take 3 MiB, more than the 5 MiB"), std::string::npos) << st.reason;
    EXPECT_EQ(made, "cb");
    CStageMemory tighter(3 * MiB);
    EXPECT_NE(std::string(chain.Build({stage("a", 2 * MiB, "a's picture"), stage("c", 4 * MiB, nullptr)}, end, &tighter).reason)
                  .find("c would take"),
              std::string::npos);
}

// Every orientation shows each pixel where EXIF says (the stored pixel that lands at (x, y) of
// the picture as shown), two bytes a pixel, whatever bands the rows come in.
TEST(Chain, TheOrientationStageShowsEveryPixelWhereExifSaysInAnyBands) {
    const uint32_t w = 5, h = 3;
    std::vector<uint8_t> stored(size_t{w} * h * 2);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int o = 1; o <= 8; ++o) {
        const bool swap = o >= 5;
        const uint32_t sw = swap ? h : w, sh = swap ? w : h;
        std::vector<uint8_t> want;
        for (uint32_t y = 0; y < sh; ++y)
            for (uint32_t x = 0; x < sw; ++x) {
                // 2 mirrored, 3 half turn, 4 upside down, 5 transposed, 6 a quarter clockwise,
                // 7 transversed, 8 a quarter counter-clockwise
                const uint32_t from[9][2] = {{0, 0}, {x, y}, {w - 1 - x, y}, {w - 1 - x, h - 1 - y}, {x, h - 1 - y},
                                             {y, x}, {y, h - 1 - x}, {w - 1 - y, h - 1 - x}, {w - 1 - y, x}};
                const uint8_t* p = &stored[(size_t{from[o][1]} * w + from[o][0]) * 2];
                want.insert(want.end(), p, p + 2);
            }
        for (uint32_t band : {1u, 2u, h}) {
            CCollect end;
            end.out.format = SRowFormat{sw * 2, sh, ERowLayout::Gray};  // two bytes a pixel, as gray bytes
            COrientStage stage;
            ASSERT_TRUE(stage.Start(o, w, h, 2, 2, end).ok());
            for (uint32_t y = 0; y < h; y += band)
                ASSERT_TRUE(stage.Put(&stored[size_t{y} * w * 2], w * 2, std::min(band, h - y)).ok());
            ASSERT_TRUE(stage.Close().ok());
            EXPECT_EQ(end.out.pixels, want) << "orientation " << o << ", bands of " << band;
            EXPECT_EQ(end.closed, 1u);
        }
    }
}

// A picture its orientation turns is held once, by the chain's orientation stage, within the
// input's memory budget less what its reader holds: one too large for it is refused before a
// row is read, the reason naming the stage and the size; a mirrored one streams.
TEST(Chain, AnOrientedPicturePastTheMemoryBudgetIsRefusedNamingItsSize) {
    class CBlankRows final : public CRowReader {
    public:
        CBlankRows(uint32_t width, uint32_t height, int orientation) {
            m_info.width = width, m_info.height = height, m_info.orientation = orientation;
            m_info.layout = ERowLayout::Gray;
            m_info.inputBytes = 1000;  // the budget is the floor, 256 MiB
        }
        CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
            ++reads;
            for (uint32_t i = 0; i < count; ++i) std::fill_n(rows + static_cast<ptrdiff_t>(i) * stride, m_info.width, uint8_t{200});
            return CStatus::Success();
        }
        void HoldsItself(uint64_t bytes) { m_info.readerBytes = bytes; }
        unsigned reads = 0;
    };
    class CCount final : public CRowSink {
    public:
        CStatus Put(const uint8_t*, ptrdiff_t, uint32_t count) override { return rows += count, CStatus::Success(); }
        CStatus Close() override { return CStatus::Success(); }
        uint64_t rows = 0;
    };
    SChainPlan chain;
    chain.halftone.method = &MethodAt(0);
    for (int orientation : {3, 4, 6}) {
        CBlankRows reader(20000, 14000, orientation);  // 267 MiB of gray held
        CCount end;
        const CStatus st = RunRows(reader, chain, end);
        EXPECT_EQ(st.kind, EStatus::TooLarge) << orientation << ": " << st.reason;
        EXPECT_NE(std::string(st.reason).find("the picture turned as its orientation shows it would take 268 MiB"),
                  std::string::npos) << st.reason;
        EXPECT_EQ(reader.reads, 0u) << orientation;
    }
    // what the reader holds itself (a decoder's coefficients) is the stages' no more
    CBlankRows decoded(20000, 6000, 8);  // 115 MiB held
    decoded.HoldsItself((uint64_t{256} - 100) << 20);
    CCount none;
    const CStatus st = RunRows(decoded, chain, none);
    EXPECT_NE(std::string(st.reason).find("would take 115 MiB, more than the 100 MiB"), std::string::npos) << st.reason;
    EXPECT_EQ(decoded.reads, 0u);
    CBlankRows mirrored(20000, 64, 2);
    CCount end;
    ASSERT_TRUE(RunRows(mirrored, chain, end).ok());
    EXPECT_EQ(end.rows, 64u);
}

}  // namespace
