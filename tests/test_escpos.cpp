// ESC/POS output decoded back into the bitmap by a decoder written here from the commands'
// published definitions (ESC @, GS v 0, ESC d, GS V), which refuses anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ByteSource.h"
#include "EscPos.h"
#include "GrayPlane.h"

using namespace tbd;

namespace {

struct SDecoded {
    bool ok = false;
    bool reset = false;
    uint32_t width = 0;  // dots: bytes of a row x 8
    std::vector<std::vector<uint8_t>> rows;  // one byte per dot, 1 black
    std::vector<uint32_t> bands;             // rows of each GS v 0
    unsigned fed = 0;
    bool cut = false;
};

// 1B 40: initialise. 1D 76 30 m xL xH yL yH d1..dk: raster bit image, k = (xL + 256 xH) x
// (yL + 256 yH), m 0..3 (48..51 too) the density, each byte 8 dots from the most significant
// bit, 1 printed. 1B 64 n: print and feed n lines. 1D 56 m [n]: cut (m 65, 66 take n).
SDecoded Decode(const std::vector<uint8_t>& b) {
    SDecoded d;
    size_t i = 0;
    auto need = [&](size_t n) { return i + n <= b.size(); };
    while (i < b.size()) {
        if (need(2) && b[i] == 0x1B && b[i + 1] == 0x40) {
            d.reset = true, i += 2;
        } else if (need(8) && b[i] == 0x1D && b[i + 1] == 0x76 && b[i + 2] == 0x30) {
            const uint8_t m = b[i + 3];
            if (m > 3 && (m < 48 || m > 51)) return d;
            const uint32_t x = b[i + 4] + 256u * b[i + 5], y = b[i + 6] + 256u * b[i + 7];
            i += 8;
            if (x == 0 || y == 0 || !need(size_t{x} * y)) return d;
            if (d.width && d.width != x * 8) return d;
            d.width = x * 8;
            for (uint32_t r = 0; r < y; ++r) {
                std::vector<uint8_t> row(d.width);
                for (uint32_t k = 0; k < d.width; ++k) row[k] = (b[i + k / 8] >> (7 - k % 8)) & 1;
                d.rows.push_back(row);
                i += x;
            }
            d.bands.push_back(y);
        } else if (need(3) && b[i] == 0x1B && b[i + 1] == 0x64) {
            d.fed += b[i + 2], i += 3;
        } else if (need(3) && b[i] == 0x1D && b[i + 1] == 0x56) {
            const uint8_t m = b[i + 2];
            d.cut = true;
            i += (m == 65 || m == 66) ? 4 : 3;
            if (i > b.size()) return d;
        } else {
            return d;
        }
    }
    d.ok = true;
    return d;
}

SGrayPlane Plane(uint32_t w, uint32_t h) {
    SGrayPlane p;
    EXPECT_TRUE(AllocateBuffer(uint64_t{w} * h, p.pixels).ok());
    p.width = w, p.height = h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) p.pixels[size_t{y} * w + x] = ((x * 7 + y * 3) % 5 < 2) ? 0 : 255;
    return p;
}

// The plane through the format table's writer, its rows in bands of 5 (bottom first when
// asked: the writer turns them the right way up).
CStatus WriteEscPos(const SGrayPlane& p, CByteSink& sink, bool bottomUp = false) {
    SOutputForm form;
    form.width = p.width, form.height = p.height, form.rowsBottomUp = bottomUp;
    std::unique_ptr<CRowSink> w;
    CStatus st = OpenEscPosWriter(form, sink, w);
    const ptrdiff_t stride = bottomUp ? -static_cast<ptrdiff_t>(p.width) : static_cast<ptrdiff_t>(p.width);
    for (uint32_t y = 0; st.ok() && y < p.height; y += 5) {
        const uint32_t first = bottomUp ? p.height - 1 - y : y;
        st = w->Put(p.pixels.get() + size_t{first} * p.width, stride, std::min(5u, p.height - y));
    }
    return st.ok() ? w->Close() : st;
}

TEST(EscPos, DecodesBackToTheBitmapInBandsOf255Rows) {
    struct {
        uint32_t w, h;
        bool bottomUp;
    } sizes[] = {{1, 1, false}, {7, 3, true}, {8, 255, false}, {9, 256, true}, {384, 600, false}, {576, 511, true}};
    for (const auto& s : sizes) {
        const SGrayPlane p = Plane(s.w, s.h);
        std::vector<uint8_t> bytes;
        CVectorSink sink(bytes);
        ASSERT_TRUE(WriteEscPos(p, sink, s.bottomUp).ok());
        const SDecoded d = Decode(bytes);
        ASSERT_TRUE(d.ok) << s.w << "x" << s.h;
        EXPECT_TRUE(d.reset);
        EXPECT_EQ(d.fed, 4u);
        EXPECT_FALSE(d.cut);
        EXPECT_EQ(d.width, (s.w + 7) / 8 * 8);
        ASSERT_EQ(d.rows.size(), s.h);
        for (size_t band = 0; band < d.bands.size(); ++band)
            EXPECT_EQ(d.bands[band], std::min<uint32_t>(255, s.h - 255 * static_cast<uint32_t>(band)));
        bool same = true;
        for (uint32_t y = 0; y < s.h; ++y)
            for (uint32_t x = 0; x < d.width; ++x)
                same &= d.rows[y][x] == (x < s.w && p.pixels[size_t{y} * s.w + x] == 0 ? 1 : 0);
        EXPECT_TRUE(same) << s.w << "x" << s.h;
    }
}

TEST(EscPos, OptionsAndRefusals) {
    std::vector<uint8_t> bytes;
    CVectorSink sink(bytes);
    SEscPosOptions o;
    o.initialize = false, o.feedLines = 0, o.cut = true;
    CEscPosWriter w(16, o, sink);
    ASSERT_TRUE(w.Start().ok());
    uint8_t rows[32];
    for (int x = 0; x < 16; ++x) rows[x] = x == 15 ? 0 : 255, rows[16 + x] = x == 0 ? 0 : 255;
    ASSERT_TRUE(w.Put(rows, 16, 2).ok());
    ASSERT_TRUE(w.Close().ok());
    const SDecoded d = Decode(bytes);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(!d.reset && d.fed == 0 && d.cut && d.rows.size() == 2);
    EXPECT_EQ(d.rows[0][15], 1);
    EXPECT_EQ(d.rows[1][0], 1);
    // bits past the picture's width are never sent as dots
    bytes.clear();
    CEscPosWriter narrow(3, SEscPosOptions{}, sink);
    ASSERT_TRUE(narrow.Start().ok());
    const uint8_t black[3] = {0, 0, 0};
    ASSERT_TRUE(narrow.Put(black, 3, 1).ok() && narrow.Close().ok());
    const SDecoded n = Decode(bytes);
    ASSERT_TRUE(n.ok && n.rows.size() == 1);
    EXPECT_EQ(n.rows[0], (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0, 0}));

    CEscPosWriter empty(0, SEscPosOptions{}, sink);
    EXPECT_EQ(empty.Start().kind, EStatus::TooLarge);
    CEscPosWriter wide(8 * 65536, SEscPosOptions{}, sink);
    EXPECT_EQ(wide.Start().kind, EStatus::TooLarge);
    struct CFailing final : CByteSink {
        bool Write(const uint8_t*, size_t) override { return false; }
    } failing;
    EXPECT_EQ(WriteEscPos(Plane(8, 2), failing).kind, EStatus::WriteOutput);
}

}  // namespace
