// bmpgen: makes test pictures for the sample, the tests and the benchmarks.
//
//   bmpgen chart W H OUT.bmp   24-bit test chart: gray and colour ramps, rings, fine lines
//   bmpgen photo W H OUT.bmp   24-bit photo-like picture: smooth colour fields with grain
//   bmpgen gray  W H OUT.bmp   8-bit gray-palette picture of the same kind
//
// Rows are generated and written one at a time, so pictures of any size fit in memory.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint8_t Clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

uint32_t Hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// One pixel of the chart, u and v in [0, 1).
void Chart(double u, double v, uint32_t x, uint32_t y, uint8_t bgr[3]) {
    if (v < 0.2) {  // gray ramp, left black to right white
        bgr[0] = bgr[1] = bgr[2] = Clamp(u * 256);
    } else if (v < 0.4) {  // hue ramp
        const double h = u * 6;
        const double f = h - std::floor(h);
        const int s = static_cast<int>(h) % 6;
        const double r[6] = {1, 1 - f, 0, 0, f, 1}, g[6] = {f, 1, 1, 1 - f, 0, 0}, b[6] = {0, 0, f, 1, 1, 1 - f};
        bgr[0] = Clamp(b[s] * 255);
        bgr[1] = Clamp(g[s] * 255);
        bgr[2] = Clamp(r[s] * 255);
    } else if (v < 0.8) {  // rings over a diagonal blend
        const double dx = u - 0.5, dy = (v - 0.6) * 2.5;
        const double ring = 0.5 + 0.5 * std::cos(std::sqrt(dx * dx + dy * dy) * 60);
        bgr[0] = Clamp(255 * ring * (1 - u));
        bgr[1] = Clamp(255 * ring * 0.8);
        bgr[2] = Clamp(255 * (ring * u + (1 - ring) * 0.3));
    } else {  // fine lines and a checkerboard, to show the dither's limits
        const bool on = u < 0.5 ? ((x / 2) % 2 == 0) : (((x / 8) + (y / 8)) % 2 == 0);
        bgr[0] = bgr[1] = bgr[2] = on ? 230 : 25;
    }
}

void Photo(double u, double v, uint32_t x, uint32_t y, uint8_t bgr[3]) {
    const double a = std::sin(u * 7.1 + std::cos(v * 3.3) * 2) * 0.5 + 0.5;
    const double b = std::cos(v * 5.7 - u * 2.1) * 0.5 + 0.5;
    const double c = std::sin((u + v) * 4.3) * 0.5 + 0.5;
    const double grain = static_cast<double>(Hash(x, y) & 0x1F) - 16.0;
    bgr[0] = Clamp(40 + 170 * b * c + grain);
    bgr[1] = Clamp(30 + 190 * a * b + grain);
    bgr[2] = Clamp(50 + 200 * a + grain);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bmpgen chart|photo|gray WIDTH HEIGHT OUT.bmp\n");
        return 2;
    }
    const std::string kind = argv[1];
    const long w = std::strtol(argv[2], nullptr, 10), h = std::strtol(argv[3], nullptr, 10);
    if ((kind != "chart" && kind != "photo" && kind != "gray") || w < 1 || h < 1 || w > 65536 || h > 65536) {
        std::fprintf(stderr, "bmpgen: bad arguments\n");
        return 2;
    }
    const bool gray = kind == "gray";
    const uint64_t bpp = gray ? 1 : 3;
    const uint64_t stride = (static_cast<uint64_t>(w) * bpp + 3) / 4 * 4;
    const uint64_t paletteBytes = gray ? 1024 : 0;
    const uint64_t image = stride * static_cast<uint64_t>(h);
    if (image + 54 + paletteBytes > 0xFFFFFFFFull) {
        std::fprintf(stderr, "bmpgen: picture too large for a BMP file\n");
        return 2;
    }
    std::vector<uint8_t> head;
    Put16(head, 0x4D42);
    Put32(head, static_cast<uint32_t>(54 + paletteBytes + image));
    Put32(head, 0);
    Put32(head, static_cast<uint32_t>(54 + paletteBytes));
    Put32(head, 40);
    Put32(head, static_cast<uint32_t>(w));
    Put32(head, static_cast<uint32_t>(h));
    Put16(head, 1);
    Put16(head, gray ? 8 : 24);
    Put32(head, 0);
    Put32(head, static_cast<uint32_t>(image));
    Put32(head, 2835);
    Put32(head, 2835);
    Put32(head, 0);
    Put32(head, 0);
    for (uint32_t k = 0; gray && k < 256; ++k) Put32(head, k * 0x010101u);

    FILE* f = std::fopen(argv[4], "wb");
    if (f == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
    for (long y = 0; ok && y < h; ++y) {
        const long top = h - 1 - y;  // rows are stored bottom-up
        for (long x = 0; x < w; ++x) {
            uint8_t bgr[3];
            const double u = static_cast<double>(x) / static_cast<double>(w);
            const double v = static_cast<double>(top) / static_cast<double>(h);
            if (kind == "chart") Chart(u, v, static_cast<uint32_t>(x), static_cast<uint32_t>(top), bgr);
            else Photo(u, v, static_cast<uint32_t>(x), static_cast<uint32_t>(top), bgr);
            if (gray) row[static_cast<size_t>(x)] = static_cast<uint8_t>((bgr[0] + bgr[1] + bgr[2]) / 3);
            else std::memcpy(&row[static_cast<size_t>(3 * x)], bgr, 3);
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "bmpgen: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
