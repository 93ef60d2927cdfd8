// Runs one palette component on raw bytes from standard input and writes its raw output, for
// the numpy references (palette_reference_test.py):
//   palette_probe levels METHOD LEVELS STRENGTH WIDTH             < gray     > level numbers
//   palette_probe match SPACE COLOURS                             < rgb      > indices
//   palette_probe diffuse METHOD COLOURS SPACE STRENGTH SERPENTINE THREADS WIDTH < rgb > indices
//   palette_probe ordered METHOD COLOURS SPACE STRENGTH THREADS WIDTH < rgb      > indices
//   palette_probe pack BITS WIDTH                                 < values   > packed rows
//   palette_probe planes COLOURS INKZERO WIDTH                    < indices  > two planes
//   palette_probe palette COLOURS                                 > one "NATIVE MEASURED" line per colour
// STRENGTH in 1/65536; rows go through in bands of 7, as a pipeline would feed them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ColourDiffusion.h"
#include "ColourList.h"
#include "FullRangeOrdered.h"
#include "Methods.h"
#include "PackedRows.h"
#include "PaletteOrdered.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "palette_probe: %s\n", why.c_str());
    std::exit(2);
}

Bytes Input() {
    Bytes in;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) in.insert(in.end(), chunk, chunk + n);
    return in;
}

void Output(const Bytes& out) {
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) Fail("cannot write");
}

const tbd::SMethod& Method(const char* name) {
    const int i = tbd::FindMethod(name);
    if (i < 0) Fail(std::string("no method ") + name);
    return tbd::MethodAt(static_cast<size_t>(i));
}

tbd::SDevicePalette Palette(const char* colourList) {
    tbd::SDevicePalette p;
    tbd::SColourRefusal why;
    if (!tbd::ParseColourList(colourList, p, why)) Fail(why.reason);
    return p;
}

tbd::EMatchSpace Space(const char* name) {
    if (std::strcmp(name, "oklab") == 0) return tbd::EMatchSpace::Oklab;
    if (std::strcmp(name, "linear") == 0) return tbd::EMatchSpace::Linear;
    if (std::strcmp(name, "srgb") == 0) return tbd::EMatchSpace::Srgb;
    Fail(std::string("no space ") + name);
}

unsigned Number(const char* text) { return static_cast<unsigned>(std::strtoul(text, nullptr, 10)); }

// Feeds `rows` rows of `inRow` bytes to run(in, out, n) in bands of 7.
template <class Run>
Bytes InBands(const Bytes& in, size_t inRow, size_t outRow, Run run) {
    const size_t rows = inRow == 0 ? 0 : in.size() / inRow;
    Bytes out(rows * outRow);
    for (size_t y = 0; y < rows; y += 7) run(in.data() + y * inRow, out.data() + y * outRow, rows - y < 7 ? rows - y : 7);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "levels" && argc == 6) {
        tbd::CFullRangeOrdered k;
        const size_t w = Number(argv[5]);
        if (!k.Start(*Method(argv[2]).map, w, Number(argv[3]), Number(argv[4]), nullptr).ok()) Fail("cannot start");
        Output(InBands(Input(), w, w, [&](const uint8_t* in, uint8_t* out, size_t n) { k.Run(in, out, n); }));
    } else if (what == "match" && argc == 4) {
        const tbd::SDevicePalette p = Palette(argv[3]);
        tbd::CColourMatcher m;
        if (!m.Start(p.measured, p.count, Space(argv[2])).ok()) Fail("cannot start");
        const Bytes in = Input();
        Bytes out;
        for (size_t i = 0; i + 2 < in.size(); i += 3) out.push_back(m.Nearest(in[i], in[i + 1], in[i + 2]));
        Output(out);
    } else if (what == "diffuse" && argc == 9) {
        const tbd::SDevicePalette p = Palette(argv[3]);
        tbd::SColourDiffusion how;
        how.matrix = Method(argv[2]).matrix;
        how.palette = &p;
        how.space = Space(argv[4]);
        how.strength = Number(argv[5]);
        how.serpentine = Number(argv[6]) != 0;
        how.threads = Number(argv[7]);
        const size_t w = Number(argv[8]);
        tbd::CColourDiffusion k;
        if (!k.Start(how, w).ok()) Fail("cannot start");
        Output(InBands(Input(), 3 * w, w, [&](const uint8_t* in, uint8_t* out, size_t n) {
            if (!k.Run(in, out, n).ok()) Fail("failed");
        }));
    } else if (what == "ordered" && argc == 8) {
        const tbd::SDevicePalette p = Palette(argv[3]);
        tbd::SPaletteOrdered how;
        how.map = Method(argv[2]).map;
        how.palette = &p;
        how.space = Space(argv[4]);
        how.strength = Number(argv[5]);
        how.threads = Number(argv[6]);
        const size_t w = Number(argv[7]);
        tbd::CPaletteOrdered k;
        if (!k.Start(how, w).ok()) Fail("cannot start");
        Output(InBands(Input(), 3 * w, w, [&](const uint8_t* in, uint8_t* out, size_t n) {
            if (!k.Run(in, out, n).ok()) Fail("failed");
        }));
    } else if (what == "pack" && argc == 4) {
        const unsigned bits = Number(argv[2]);
        const size_t w = Number(argv[3]), rowBytes = (w * bits + 7) / 8;
        Output(InBands(Input(), w, rowBytes, [&](const uint8_t* in, uint8_t* out, size_t n) {
            for (size_t y = 0; y < n; ++y) tbd::PackRow(in + y * w, w, bits, out + y * rowBytes);
        }));
    } else if (what == "planes" && argc == 5) {
        const tbd::SDevicePalette p = Palette(argv[2]);
        tbd::EInk roles[256];
        if (!tbd::TwoInkRoles(p, roles)) Fail("not a two-ink palette");
        const size_t w = Number(argv[4]);
        const Bytes in = Input();
        tbd::CTwoPlanes planes;
        if (!planes.Start(w, in.size() / w, roles, p.count, Number(argv[3]) != 0).ok()) Fail("cannot start");
        std::vector<uint8_t> out;
        tbd::CVectorSink sink(out);
        for (size_t y = 0; y < in.size() / w; y += 7) {
            const size_t n = in.size() / w - y < 7 ? in.size() / w - y : 7;
            if (!planes.Run(in.data() + y * w, n, sink).ok()) Fail("failed");
        }
        if (!planes.Finish(sink).ok()) Fail("failed");
        Output(out);
    } else if (what == "palette" && argc == 3) {
        const tbd::SDevicePalette p = Palette(argv[2]);
        for (uint32_t k = 0; k < p.count; ++k)
            std::printf("#%02x%02x%02x #%02x%02x%02x\n", p.native[k].r, p.native[k].g, p.native[k].b, p.measured[k].r,
                        p.measured[k].g, p.measured[k].b);
    } else {
        Fail("usage: see the top of palette_probe.cpp");
    }
    return 0;
}
