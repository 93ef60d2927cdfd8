// transform_probe: the picture stages on a PNM file, for the tests that compare them with
// Pillow and ImageMagick.
//
//   transform_probe IN.pgm|IN.ppm OUT.pnm [--crop=WxH+X+Y] [--resize=WxH] [--fit=F]
//       [--gravity=G] [--pad=COLOUR] [--rotate=D] [--filter=F] [--brightness=B] [--contrast=C]
//       [--gamma=G] [--dot-gain=P] [--normalize] [--sharpen[=A]] [--bands=N] [--plan]
//
// IN is binary PGM (P5) or PPM (P6) with maxval 255; OUT is written the same way. --bands=N
// feeds the chain N rows at a time (default: the whole picture at once). --plan prints the
// geometry plan on standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TransformChain.h"

using namespace tbd;

namespace {

bool ReadPnm(const char* path, SRowFormat& f, std::vector<uint8_t>& pixels) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    char magic[3] = {};
    unsigned w = 0, h = 0, maxval = 0;
    const bool ok = std::fscanf(in, "%2s %u %u %u", magic, &w, &h, &maxval) == 4 && maxval == 255 &&
                    (std::strcmp(magic, "P5") == 0 || std::strcmp(magic, "P6") == 0) && std::fgetc(in) != EOF;
    if (ok) {
        f = SRowFormat{w, h, magic[1] == '5' ? ERowLayout::Gray : ERowLayout::Rgb};
        pixels.resize(f.RowBytes() * h);
    }
    const bool read = ok && std::fread(pixels.data(), 1, pixels.size(), in) == pixels.size();
    std::fclose(in);
    return read;
}

class CCollector final : public CRowSink {
public:
    std::vector<uint8_t> pixels;
    size_t rowBytes = 0;
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i)
            pixels.insert(pixels.end(), RowAt(rows, stride, i), RowAt(rows, stride, i) + rowBytes);
        return CStatus::Success();
    }
    CStatus Close() override { return CStatus::Success(); }
};

int Fail(const char* what, const char* why) {
    std::fprintf(stderr, "transform_probe: %s: %s\n", what, why);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Fail("usage", "transform_probe IN OUT [options]");
    SGeometryRequest request;
    EFilter filter = EFilter::Lanczos;
    SColour pad{255, 255, 255};
    SToneRequest tone;
    uint32_t bands = 0;
    bool printPlan = false, fitGiven = false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        const std::string key = arg.substr(0, eq), value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        const char* v = value.c_str();
        const char* why = nullptr;
        if (key == "--crop") request.crop = true, why = ParseCrop(v, request.cropRect);
        else if (key == "--resize") why = ParseResize(v, request.resize);
        else if (key == "--fit") fitGiven = true, why = ParseFit(v, request.fit);
        else if (key == "--gravity") why = ParseGravity(v, request.gravity);
        else if (key == "--pad") why = ParseColour(v, pad);
        else if (key == "--rotate") why = ParseRotation(v, request.rotation);
        else if (key == "--filter") why = ParseFilter(v, filter);
        else if (key == "--brightness") tone.curve.brightness = std::atof(v);
        else if (key == "--contrast") tone.curve.contrast = std::atof(v);
        else if (key == "--gamma") tone.curve.gamma = std::atof(v);
        else if (key == "--dot-gain") tone.curve.dotGain = std::atof(v);
        else if (key == "--normalize") tone.normalize = true;
        else if (key == "--sharpen") tone.sharpen = value.empty() ? 1.0 : std::atof(v);
        else if (key == "--bands") bands = static_cast<uint32_t>(std::atoi(v));
        else if (key == "--plan") printPlan = true;
        else why = "unknown option";
        if (why) return Fail(argv[i], why);
    }
    (void)fitGiven;
    if (const char* why = CheckToneCurve(tone.curve)) return Fail("tone", why);
    SRowFormat format;
    std::vector<uint8_t> pixels;
    if (!ReadPnm(argv[1], format, pixels)) return Fail(argv[1], "not a binary PGM or PPM of maxval 255");
    SGeometryPlan plan;
    if (const char* why = PlanGeometry(format.width, format.height, request, plan)) return Fail("geometry", why);
    if (printPlan)
        std::printf("source %.17g %.17g %.17g %.17g scaled %u %u canvas %u %u place %u %u output %u %u resample %d\n",
                    plan.source.left, plan.source.top, plan.source.width, plan.source.height, plan.scaledWidth,
                    plan.scaledHeight, plan.canvasWidth, plan.canvasHeight, plan.placeX, plan.placeY, plan.outputWidth,
                    plan.outputHeight, plan.resample ? 1 : 0);
    const uint8_t padBytes[3] = {format.layout == ERowLayout::Gray ? static_cast<uint8_t>((pad.r + pad.g + pad.b) / 3)
                                                                 : pad.r,
                                 pad.g, pad.b};
    CCollector out;
    std::unique_ptr<CTransformChain> chain;
    CStatus st = CTransformChain::Create(format, plan, filter, padBytes, tone, out, chain);
    if (!st.ok()) return Fail("chain", st.reason);
    out.rowBytes = chain->Output().RowBytes();
    const uint32_t step = bands ? bands : format.height;
    for (uint32_t y = 0; y < format.height && st.ok(); y += step) {
        const uint32_t n = std::min(step, format.height - y);
        st = chain->Put(pixels.data() + format.RowBytes() * y, format.Stride(), n);
    }
    if (st.ok()) st = chain->Close();
    if (!st.ok()) return Fail("stages", st.reason);
    const SRowFormat o = chain->Output();
    if (out.pixels.size() != o.RowBytes() * o.height) return Fail("stages", "the chain made the wrong number of rows");
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) return Fail(argv[2], "cannot create");
    std::fprintf(f, "P%c\n%u %u\n255\n", o.layout == ERowLayout::Gray ? '5' : '6', o.width, o.height);
    const bool written = std::fwrite(out.pixels.data(), 1, out.pixels.size(), f) == out.pixels.size();
    return std::fclose(f) == 0 && written ? 0 : Fail(argv[2], "cannot write");
}
