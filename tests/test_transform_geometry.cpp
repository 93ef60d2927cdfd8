// The geometry of crop, fit, resize and rotation: the option parsers, and the plans against
// rectangles worked out by hand from Pillow's ImageOps formulas (pixel results against Pillow
// itself are in tests/transform).
#include <gtest/gtest.h>

#include <cstring>

#include "Geometry.h"

using namespace tbd;

namespace {

TEST(GeometryParsers, AcceptWhatTheOptionsDocumentAndRefuseTheRest) {
    struct {
        const char* text;
        bool ok;
        uint32_t w, h;
    } sizes[] = {{"384x", true, 384, 0}, {"x480", true, 0, 480}, {"800x480", true, 800, 480}, {"800X480", true, 800, 480},
                 {"640", true, 640, 0},  {"x", false, 0, 0},     {"0x10", false, 0, 0},        {"10x0", false, 0, 0},
                 {"-5x5", false, 0, 0},  {"5x5x", false, 0, 0},  {"1048577x", false, 0, 0},    {"", false, 0, 0},
                 {"12y4", false, 0, 0},  {"99999999999999999999x", false, 0, 0}};
    for (const auto& c : sizes) {
        SResize r;
        EXPECT_EQ(ParseResize(c.text, r) == nullptr, c.ok) << c.text;
        if (c.ok) EXPECT_TRUE(r.width == c.w && r.height == c.h) << c.text;
    }
    SCrop crop;
    ASSERT_EQ(ParseCrop("300x200+10+0", crop), nullptr);
    EXPECT_TRUE(crop.width == 300 && crop.height == 200 && crop.x == 10 && crop.y == 0);
    for (const char* bad : {"300x200", "300x200+10", "300x200-1+0", "0x5+0+0", "3x3+1+1+", "axb+1+1"})
        EXPECT_NE(ParseCrop(bad, crop), nullptr) << bad;

    EGravity g;
    ASSERT_EQ(ParseGravity("NorthWest", g), nullptr);
    EXPECT_EQ(g, EGravity::TopLeft);
    ASSERT_EQ(ParseGravity("bottom-right", g), nullptr);
    EXPECT_EQ(g, EGravity::BottomRight);
    EXPECT_NE(ParseGravity("middle", g), nullptr);
    EFit f;
    ASSERT_EQ(ParseFit("cover", f), nullptr);
    EXPECT_EQ(f, EFit::Cover);
    EXPECT_NE(ParseFit("stretch", f), nullptr);
    ERotation r;
    ASSERT_EQ(ParseRotation("270", r), nullptr);
    EXPECT_EQ(r, ERotation::ThreeQuarters);
    EXPECT_NE(ParseRotation("45", r), nullptr);

    SColour c{};
    ASSERT_EQ(ParseColour("#3080c0", c), nullptr);
    EXPECT_TRUE(c == (SColour{0x30, 0x80, 0xC0}));
    ASSERT_EQ(ParseColour("#f0a", c), nullptr);
    EXPECT_TRUE(c == (SColour{0xFF, 0, 0xAA}));
    ASSERT_EQ(ParseColour("Black", c), nullptr);
    EXPECT_TRUE(c == (SColour{0, 0, 0}));
    for (const char* bad : {"#12345", "#ggg", "red", "", "#1234567"}) EXPECT_NE(ParseColour(bad, c), nullptr) << bad;
}

SGeometryPlan Plan(uint32_t w, uint32_t h, const char* size, EFit fit = EFit::Contain,
                   EGravity gravity = EGravity::Center, const char* crop = nullptr) {
    SGeometryRequest r;
    if (size) EXPECT_EQ(ParseResize(size, r.resize), nullptr);
    if (crop) r.crop = ParseCrop(crop, r.cropRect) == nullptr;
    r.fit = fit;
    r.gravity = gravity;
    SGeometryPlan p;
    EXPECT_EQ(PlanGeometry(w, h, r, p), nullptr);
    return p;
}

TEST(GeometryPlan, ContainScalesAndPlacesAsImageOpsPad) {
    // 4032 x 3024 into 800 x 480: height bound, 640 wide, centred at (800 - 640) / 2
    SGeometryPlan p = Plan(4032, 3024, "800x480");
    EXPECT_EQ(p.scaledWidth, 640u);
    EXPECT_EQ(p.scaledHeight, 480u);
    EXPECT_EQ(p.placeX, 80u);
    EXPECT_EQ(p.placeY, 0u);
    EXPECT_TRUE(p.Pads() && p.resample);
    // halves round to even, as Python's round(): 3 / 4 x 6 = 4.5 -> 4, and (9 - 4) x 0.5 = 2.5 -> 2
    p = Plan(4, 3, "6x9");
    EXPECT_EQ(p.scaledHeight, 4u);
    EXPECT_EQ(p.placeY, 2u);
    p = Plan(4, 3, "6x9", EFit::Contain, EGravity::Bottom);
    EXPECT_EQ(p.placeY, 5u);
    // the same aspect ratio: no padding
    p = Plan(400, 300, "200x150");
    EXPECT_FALSE(p.Pads());
}

TEST(GeometryPlan, CoverTakesImageOpsFitsFractionalBox) {
    SGeometryPlan p = Plan(4032, 3024, "800x480", EFit::Cover);
    EXPECT_DOUBLE_EQ(p.source.left, 0);
    EXPECT_DOUBLE_EQ(p.source.width, 4032);
    EXPECT_DOUBLE_EQ(p.source.height, 4032 / (800.0 / 480.0));
    EXPECT_DOUBLE_EQ(p.source.top, (3024 - 4032 / (800.0 / 480.0)) * 0.5);
    EXPECT_TRUE(p.scaledWidth == 800 && p.scaledHeight == 480 && !p.Pads());
    p = Plan(4032, 3024, "480x800", EFit::Cover, EGravity::Right);
    EXPECT_DOUBLE_EQ(p.source.width, 480.0 / 800.0 * 3024);
    EXPECT_DOUBLE_EQ(p.source.left, 4032 - 480.0 / 800.0 * 3024);
    EXPECT_DOUBLE_EQ(p.source.top, 0);
}

TEST(GeometryPlan, OneSideFollowsTheAspectRatio) {
    SGeometryPlan p = Plan(4032, 3024, "384x");
    EXPECT_TRUE(p.scaledWidth == 384 && p.scaledHeight == 288 && p.canvasHeight == 288);
    p = Plan(3024, 4032, "x480", EFit::Cover);  // cover means nothing more with one side
    EXPECT_TRUE(p.scaledWidth == 360 && p.scaledHeight == 480 && !p.Crops());
    // a picture a thousand times wider than tall still keeps a row
    p = Plan(100000, 10, "100x");
    EXPECT_EQ(p.scaledHeight, 1u);
}

TEST(GeometryPlan, FillStretchesAndNoneCutsOrPadsWithoutScaling) {
    SGeometryPlan p = Plan(640, 480, "100x300", EFit::Fill);
    EXPECT_TRUE(p.scaledWidth == 100 && p.scaledHeight == 300 && !p.Crops() && !p.Pads());
    // a 640 x 480 picture on a 384 x 600 canvas: cut to 384 wide by the gravity, padded in height
    p = Plan(640, 480, "384x600", EFit::None, EGravity::Right);
    EXPECT_FALSE(p.resample);
    EXPECT_DOUBLE_EQ(p.source.left, 256);
    EXPECT_DOUBLE_EQ(p.source.width, 384);
    EXPECT_TRUE(p.scaledWidth == 384 && p.scaledHeight == 480 && p.placeX == 0 && p.placeY == 60);
    // none with one side: that side is the canvas's, the other the picture's
    p = Plan(200, 50, "384x", EFit::None);
    EXPECT_TRUE(p.canvasWidth == 384 && p.canvasHeight == 50 && p.placeX == 92 && !p.resample);
}

TEST(GeometryPlan, CropComesFirstAndIsClippedToThePicture) {
    SGeometryPlan p = Plan(640, 480, nullptr, EFit::Contain, EGravity::Center, "300x300+500+400");
    EXPECT_TRUE(p.Crops() && !p.resample);
    EXPECT_DOUBLE_EQ(p.source.left, 500);
    EXPECT_DOUBLE_EQ(p.source.width, 140);
    EXPECT_DOUBLE_EQ(p.source.height, 80);
    p = Plan(640, 480, "70x40", EFit::Cover, EGravity::Center, "300x200+100+50");
    // the crop is 1.5 wide to 1 high, the target 1.75: the box loses height
    EXPECT_DOUBLE_EQ(p.source.left, 100);
    EXPECT_DOUBLE_EQ(p.source.top, 50 + (200 - 300 / (70.0 / 40.0)) * 0.5);
    SGeometryRequest r;
    r.crop = true;
    r.cropRect = SCrop{640, 0, 10, 10};
    SGeometryPlan unused;
    EXPECT_STREQ(PlanGeometry(640, 480, r, unused), "the crop lies outside the picture");
}

TEST(GeometryPlan, RotationTurnsTheCanvas) {
    SGeometryRequest r;
    ParseResize("480x800", r.resize);
    r.rotation = ERotation::Quarter;
    SGeometryPlan p;
    ASSERT_EQ(PlanGeometry(4032, 3024, r, p), nullptr);
    EXPECT_TRUE(p.canvasWidth == 480 && p.canvasHeight == 800 && p.outputWidth == 800 && p.outputHeight == 480);
    r.rotation = ERotation::Half;
    ASSERT_EQ(PlanGeometry(4032, 3024, r, p), nullptr);
    EXPECT_TRUE(p.outputWidth == 480 && p.outputHeight == 800);
}

TEST(GeometryPlan, TheResolutionFollowsTheResizing) {
    double x, y;
    ResolutionAfter(Plan(2400, 1800, "1200x"), 300, 300, x, y);
    EXPECT_TRUE(x == 150 && y == 150);
    // a cover crop keeps the dots per inch of the part it keeps; padding changes nothing
    ResolutionAfter(Plan(4032, 3024, "800x480", EFit::Cover), 72, 72, x, y);
    EXPECT_DOUBLE_EQ(x, 72.0 * 800 / 4032);
    EXPECT_DOUBLE_EQ(y, 72.0 * 800 / 4032);
    ResolutionAfter(Plan(1000, 500, "500x500", EFit::Fill), 100, 0, x, y);
    EXPECT_TRUE(x == 50 && y == 0);
    SGeometryRequest r;
    ParseResize("500x500", r.resize);
    r.fit = EFit::Fill;
    r.rotation = ERotation::ThreeQuarters;
    SGeometryPlan p;
    ASSERT_EQ(PlanGeometry(1000, 250, r, p), nullptr);
    ResolutionAfter(p, 200, 100, x, y);
    EXPECT_TRUE(x == 200 && y == 100);  // 100 and 200 after the resize, swapped by the turn
}

TEST(DecodeScale, LeavesTheResamplerAFactorOfTwo) {
    struct {
        uint32_t w, h;
        const char* size;
        EFit fit;
        unsigned scale;
    } cases[] = {
        {4032, 3024, "800x480", EFit::Cover, 2},   // 2016 x 1209 left, 1008 x 604 would be too few
        {4032, 3024, "384x", EFit::Contain, 4},    // 1008 x 756 for 384 x 288
        {8000, 6000, "200x150", EFit::Contain, 8}, // 1000 x 750 for 200 x 150
        {4032, 3024, "2100x", EFit::Contain, 1},   // barely smaller
        {1000, 1000, "2000x", EFit::Contain, 1},   // enlarged
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseDecodeScale(Plan(c.w, c.h, c.size, c.fit), false), c.scale) << c.size;
    EXPECT_EQ(ChooseDecodeScale(Plan(8000, 6000, "200x150"), true), 1u);  // nearest keeps the picture's pixels
    EXPECT_EQ(ChooseDecodeScale(Plan(8000, 6000, nullptr, EFit::Contain, EGravity::Center, "100x100+0+0"), false), 1u);
}

TEST(DecodeScale, ThePlanFollowsTheDecodedPicture) {
    const SGeometryPlan full = Plan(4033, 3025, "800x480", EFit::Cover);
    const SGeometryPlan half = PlanForDecodeScale(full, 2);
    EXPECT_TRUE(half.inputWidth == 2017 && half.inputHeight == 1513);
    EXPECT_DOUBLE_EQ(half.source.left, full.source.left / 2);
    EXPECT_DOUBLE_EQ(half.source.top, full.source.top / 2);
    EXPECT_DOUBLE_EQ(half.source.height, full.source.height / 2);
    EXPECT_TRUE(half.scaledWidth == 800 && half.outputHeight == 480 && half.resample);
    EXPECT_LE(half.source.left + half.source.width, half.inputWidth);
}

}  // namespace
