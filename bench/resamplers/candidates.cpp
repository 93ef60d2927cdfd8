// The resampling libraries of Debian 12 measured side by side on one job: a picture decoded to
// linear light (float planes), resized, encoded back to 8-bit sRGB. Not part of the build: run
// through bench/resamplers/run.sh, which compiles it against every candidate.
//
//   candidates IN.raw W H CHANNELS OUT_W OUT_H LIBRARY FILTER OUT.raw [TOP,HEIGHT]
//
// TOP,HEIGHT: resize only that band of rows, in fractional pixels (as a cover fit's box):
// zimg takes it as its active region, swscale the whole rows nearest to it.
//
// LIBRARY: swscale, swscale-bands (16-row slices), zimg, zimg-bands (a ring of input rows),
// pixman, stb, vips. FILTER: lanczos, mitchell, box, nearest. Prints the median time of 5 runs
// and the peak memory the library added beyond the input and output planes.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

extern "C" {
#include <libswscale/swscale.h>
#include <libavutil/pixfmt.h>
}
#include <pixman.h>
#include <vips/vips.h>
#include <zimg.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace {

// Runs one resize job through a chosen library five times and reports the median time and the
// growth in peak memory. main turns interleaved 8-bit input into linear float planes, calls the
// adapter named on the command line, and encodes the last result back to sRGB. Swscale and Zimg
// read the planes directly, while Pixman, Stb and Vips take an interleaved copy made before the
// clock starts and split their result again within the timed part. An adapter returns false for a
// filter it does not offer, which ends the program with code 3. Only Swscale and Zimg heed the row
// band held in these two globals.
double g_top = 0, g_height = 0;  // the band of rows to resize; height 0: all

// One aligned float buffer per channel, owned through raw pointers and freed in the destructor.
// Pass it by reference: a copy would free the same buffers twice.
struct Planes {
    int w = 0, h = 0, c = 0;
    ptrdiff_t stride = 0;  // bytes, a multiple of 64
    std::vector<float*> p;
    Planes(int w_, int h_, int c_) : w(w_), h(h_), c(c_) {
        // Rounds a row up to 64 bytes, so 100 floats (400 bytes) take 448. Every row then starts
        // aligned, and stride * h is a multiple of the alignment, as aligned_alloc asks.
        stride = ((w * 4 + 63) / 64) * 64;
        for (int k = 0; k < c; ++k) {
            p.push_back(static_cast<float*>(std::aligned_alloc(64, static_cast<size_t>(stride) * h)));
            // Writing the buffers also makes their pages resident, so the output planes are
            // already in the peak that main reads as its baseline.
            std::memset(p.back(), 0, static_cast<size_t>(stride) * h);
        }
    }
    ~Planes() {
        for (float* q : p) std::free(q);
    }
    // The stride is in bytes, hence the step through char* before going back to float*.
    float* row(int k, int y) const { return reinterpret_cast<float*>(reinterpret_cast<char*>(p[k]) + stride * y); }
};

// Takes an 8-bit code, not a fraction. Codes up to 10 fall on the straight part (10 / 255 =
// 0.039), 11 and above on the power curve, and 255 gives 1.0.
double ToLinear(double v) {
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
uint8_t ToSrgb(double l) {
    // Lanczos and cubic kernels have negative lobes and can overshoot, so values are brought back
    // into 0..1 before encoding. Linear 0.5 becomes 0.7354, times 255 is 187.5, and rounds to 188.
    l = std::min(1.0, std::max(0.0, l));
    const double v = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::floor(v * 255.0 + 0.5))));
}

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux this is in KiB and is a high-water mark that never falls, so a difference of two
    // readings shows only growth beyond the earlier peak.
    return u.ru_maxrss;
}

// -- libswscale ---------------------------------------------------------------------------
bool Swscale(const Planes& in, Planes& out, const std::string& filter, int band) {
    int flags = SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_BITEXACT;
    // Entries left at the default let swscale choose. For Lanczos the first is the number of
    // lobes; for bicubic the pair is B and C, and 1/3 for both makes it the Mitchell filter.
    double param[2] = {SWS_PARAM_DEFAULT, SWS_PARAM_DEFAULT};
    if (filter == "lanczos") flags |= SWS_LANCZOS, param[0] = 3;
    else if (filter == "mitchell") flags |= SWS_BICUBIC, param[0] = param[1] = 1.0 / 3;
    else if (filter == "box") flags |= SWS_AREA;
    else flags |= SWS_POINT;
    const AVPixelFormat f = in.c == 1 ? AV_PIX_FMT_GRAYF32LE : AV_PIX_FMT_GBRPF32LE;
    const int first = g_height > 0 ? static_cast<int>(std::lround(g_top)) : 0;
    // Rounds the band's two edges, not its height: top 302.4 and height 2419.2 give first row 302,
    // end row 2722 and so 2420 rows.
    const int rows = g_height > 0 ? static_cast<int>(std::lround(g_top + g_height)) - first : in.h;
    // The context is told that the band is the whole source, so the slice positions given to
    // sws_scale count from the band's top, not the picture's.
    SwsContext* ctx = sws_getContext(in.w, rows, f, out.w, out.h, f, flags, nullptr, nullptr, param);
    if (!ctx) return false;
    // GBR plane order
    const int order[3] = {1, 2, 0};
    uint8_t* dst[4] = {};
    int dstStride[4] = {};
    for (int k = 0; k < in.c; ++k) {
        // The planes are stored as R, G, B but swscale wants G, B, R, so its planes 0, 1, 2 come
        // from ours 1, 2, 0. Using the same order for the source keeps the result in R, G, B.
        const int plane = in.c == 1 ? 0 : order[k];
        dst[k] = reinterpret_cast<uint8_t*>(out.p[plane]);
        dstStride[k] = static_cast<int>(out.stride);
    }
    // A band of 0 means one call with all rows. Otherwise slices go in from top to bottom, the
    // last one shorter where needed: 2420 rows end with a slice of 4.
    const int step = band > 0 ? band : rows;
    for (int y = 0; y < rows; y += step) {
        const int n = std::min(step, rows - y);
        const uint8_t* src[4] = {};
        int srcStride[4] = {};
        for (int k = 0; k < in.c; ++k) {
            const int plane = in.c == 1 ? 0 : order[k];
            src[k] = reinterpret_cast<const uint8_t*>(in.row(plane, first + y));
            srcStride[k] = static_cast<int>(in.stride);
        }
        // dst is the start of the whole output in each call; the context keeps track of which
        // output rows are due.
        sws_scale(ctx, src, srcStride, y, n, dst, dstStride);
    }
    sws_freeContext(ctx);
    return true;
}

// -- zimg -----------------------------------------------------------------------------------
struct RingFeed {
    const Planes* in;
    std::vector<float*> ring;
    ptrdiff_t stride;
    // Rows in the ring less one, the count being a power of two, so i & mask finds the slot: with
    // 32 rows the mask is 31 and row 40 lands in slot 8.
    unsigned mask;
};
// zimg calls this before it reads row i, asking for columns left up to right. Only that span is
// copied into the ring, over a row no longer needed; returning 0 reports success.
int FeedRow(void* user, unsigned i, unsigned left, unsigned right) {
    auto* f = static_cast<RingFeed*>(user);
    for (size_t k = 0; k < f->ring.size(); ++k) {
        float* dst = reinterpret_cast<float*>(reinterpret_cast<char*>(f->ring[k]) + f->stride * (i & f->mask));
        std::memcpy(dst + left, f->in->row(static_cast<int>(k), static_cast<int>(i)) + left, (right - left) * 4);
    }
    return 0;
}

// Builds the graph, its scratch memory and, if asked, the ring anew on each call, so the measured
// time includes that setup.
bool Zimg(const Planes& in, Planes& out, const std::string& filter, bool ring) {
    zimg_image_format sf, df;
    zimg_image_format_default(&sf, ZIMG_API_VERSION);
    zimg_image_format_default(&df, ZIMG_API_VERSION);
    sf.width = in.w, sf.height = in.h, df.width = out.w, df.height = out.h;
    // The region is given in the coordinates of the full picture and takes fractions, so unlike in
    // Swscale nothing is rounded and the source height stays in.h.
    if (g_height > 0) {
        sf.active_region.left = 0, sf.active_region.width = in.w;
        sf.active_region.top = g_top, sf.active_region.height = g_height;
    }
    // Source and target are described alike except for size and region, so the graph resizes and
    // converts no colours; the values stay in linear light.
    sf.pixel_type = df.pixel_type = ZIMG_PIXEL_FLOAT;
    sf.color_family = df.color_family = in.c == 1 ? ZIMG_COLOR_GREY : ZIMG_COLOR_RGB;
    if (in.c == 3) sf.matrix_coefficients = df.matrix_coefficients = ZIMG_MATRIX_RGB;
    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    if (filter == "lanczos") params.resample_filter = ZIMG_RESIZE_LANCZOS, params.filter_param_a = 3;
    else if (filter == "mitchell")
        params.resample_filter = ZIMG_RESIZE_BICUBIC, params.filter_param_a = params.filter_param_b = 1.0 / 3;
    else if (filter == "nearest") params.resample_filter = ZIMG_RESIZE_POINT;
    else return false;  // no box filter
    zimg_filter_graph* g = zimg_filter_graph_build(&sf, &df, &params);
    if (!g) return false;
    size_t tmpBytes = 0;
    zimg_filter_graph_get_tmp_size(g, &tmpBytes);
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes would become
    // 128.
    void* tmp = std::aligned_alloc(64, (tmpBytes + 63) / 64 * 64);
    zimg_image_buffer_const src;
    zimg_image_buffer dst;
    std::memset(&src, 0, sizeof src);
    std::memset(&dst, 0, sizeof dst);
    src.version = dst.version = ZIMG_API_VERSION;
    RingFeed feed{&in, {}, in.stride, 0};
    unsigned lines = 0;
    zimg_filter_graph_get_input_buffering(g, &lines);
    if (ring) {
        // The mask covers at least the rows the graph needs at once, rounded up to a power of two:
        // 20 lines give mask 31 and a ring of 32 rows.
        feed.mask = zimg_select_buffer_mask(lines);
        for (int k = 0; k < in.c; ++k)
            feed.ring.push_back(static_cast<float*>(std::aligned_alloc(64, static_cast<size_t>(in.stride) * (feed.mask + 1))));
    }
    for (int k = 0; k < in.c; ++k) {
        // With a ring, zimg reads from the ring's buffers and FeedRow fills them. Without one it
        // reads the input planes in place, and ZIMG_BUFFER_MAX as mask leaves row numbers
        // unwrapped.
        src.plane[k].data = ring ? feed.ring[k] : in.p[k];
        src.plane[k].stride = in.stride;
        src.plane[k].mask = ring ? feed.mask : ZIMG_BUFFER_MAX;
        dst.plane[k].data = out.p[k];
        dst.plane[k].stride = out.stride;
        dst.plane[k].mask = ZIMG_BUFFER_MAX;
    }
    const zimg_error_code_e e = zimg_filter_graph_process(g, &src, &dst, tmp, ring ? FeedRow : nullptr, &feed, nullptr, nullptr);
    static bool told = false;
    // Printed for the first of the five runs only, and to stderr, so that the result line stands
    // alone on stdout.
    if (!told) std::fprintf(stderr, "zimg: %u input lines buffered, %zu bytes of scratch\n", lines, tmpBytes), told = true;
    for (float* r : feed.ring) std::free(r);
    std::free(tmp);
    zimg_filter_graph_free(g);
    return e == ZIMG_ERROR_SUCCESS;
}

// Interleaved copies for the libraries that take packed pixels.
std::vector<float> Interleave(const Planes& in, int channels) {
    // Filling with 1 first leaves the fourth channel opaque when three planes are packed for
    // pixman; channels without a plane keep that value.
    std::vector<float> v(static_cast<size_t>(in.w) * in.h * channels, 1.0f);
    for (int y = 0; y < in.h; ++y)
        for (int k = 0; k < in.c; ++k) {
            const float* r = in.row(k, y);
            // Sample k of pixel x in row y sits at (y * w + x) * channels + k: with width 800 and
            // 4 channels, row 2, pixel 5, channel 1 is element 6421.
            float* d = &v[static_cast<size_t>(y) * in.w * channels + k];
            for (int x = 0; x < in.w; ++x) d[static_cast<size_t>(x) * channels] = r[x];
        }
    return v;
}
// Reads just the first out.c values of each pixel, so the padding channels added for pixman are
// dropped.
void Deinterleave(const float* v, int channels, Planes& out) {
    for (int y = 0; y < out.h; ++y)
        for (int k = 0; k < out.c; ++k) {
            float* r = out.row(k, y);
            const float* s = v + static_cast<size_t>(y) * out.w * channels + k;
            for (int x = 0; x < out.w; ++x) r[x] = s[static_cast<size_t>(x) * channels];
        }
}

// -- pixman ---------------------------------------------------------------------------------
bool Pixman(const std::vector<float>& packed, int w, int h, Planes& out, const std::string& filter) {
    // pixman's cubic kernel is the Mitchell one, and the impulse kernel stands for nearest.
    pixman_kernel_t k = filter == "lanczos" ? PIXMAN_KERNEL_LANCZOS3
                      : filter == "mitchell" ? PIXMAN_KERNEL_CUBIC
                      : filter == "box" ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE;
    // The image borrows the vector's memory, 16 bytes to a pixel, so packed must outlive it. The
    // const_cast is needed for the signature; the image serves as source only.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_rgba_float, w, h,
        const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(packed.data())), w * 16);
    std::vector<float> o(static_cast<size_t>(out.w) * out.h * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_rgba_float, out.w, out.h, reinterpret_cast<uint32_t*>(o.data()), out.w * 16);
    pixman_transform_t t;
    // pixman's transform maps output positions to input ones, so the factor is input over output:
    // 4032 / 800 = 5.04.
    const double sx = static_cast<double>(w) / out.w, sy = static_cast<double>(h) / out.h;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(s, &t);
    // Repeats the edge pixels where the kernel reaches outside the picture; otherwise transparent
    // black would be mixed into the borders.
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    int n = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, k, k, 4, 4);
    pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    // pixman_image_set_filter has taken its own copy of the parameters, so the array can be freed
    // before compositing.
    free(params);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, out.w, out.h);
    pixman_image_unref(s);
    pixman_image_unref(d);
    Deinterleave(o.data(), 4, out);
    return true;
}

// -- stb_image_resize (no Lanczos filter) -------------------------------------------------------
bool Stb(const std::vector<float>& packed, int w, int h, int c, Planes& out, const std::string& filter) {
    // The default filter serves as the mark for an unsupported name, here lanczos and nearest.
    stbir_filter f = filter == "mitchell" ? STBIR_FILTER_MITCHELL : filter == "box" ? STBIR_FILTER_BOX : STBIR_FILTER_DEFAULT;
    if (f == STBIR_FILTER_DEFAULT) return false;
    std::vector<float> o(static_cast<size_t>(out.w) * out.h * c);
    // The strides of 0 mean tightly packed rows, and the linear colour space keeps stb from
    // applying a gamma of its own.
    const int ok = stbir_resize_float_generic(packed.data(), w, h, 0, o.data(), out.w, out.h, 0, c, STBIR_ALPHA_CHANNEL_NONE, 0,
                                              STBIR_EDGE_CLAMP, f, STBIR_COLORSPACE_LINEAR, nullptr);
    Deinterleave(o.data(), c, out);
    return ok != 0;
}

// -- libvips (vips_reduce: the kernel alone, no box pre-shrink) ----------------------------------
bool Vips(const std::vector<float>& packed, int w, int h, int c, Planes& out, const std::string& filter) {
    VipsKernel k = filter == "lanczos" ? VIPS_KERNEL_LANCZOS3 : filter == "mitchell" ? VIPS_KERNEL_MITCHELL : VIPS_KERNEL_NEAREST;
    if (filter == "box") return false;
    // Wraps the vector without copying it, so packed must stay alive until the result has been
    // written out.
    VipsImage* in = vips_image_new_from_memory(packed.data(), packed.size() * 4, w, h, c, VIPS_FORMAT_FLOAT);
    VipsImage* r = nullptr;
    if (vips_reduce(in, &r, static_cast<double>(w) / out.w, static_cast<double>(h) / out.h, "kernel", k, nullptr)) return false;
    size_t bytes = 0;
    // vips works lazily: vips_reduce sets up the operation, and most of the pixel work happens
    // while this call writes the result. The buffer belongs to the caller and is freed with
    // g_free.
    float* o = static_cast<float*>(vips_image_write_to_memory(r, &bytes));
    // vips derives the output size from the factors itself, so it is checked before Deinterleave,
    // which trusts out's size and would read past a smaller buffer.
    const bool ok = o && r->Xsize == out.w && r->Ysize == out.h;
    if (ok) Deinterleave(o, c, out);
    g_free(o);
    g_object_unref(r);
    g_object_unref(in);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 10 && argc != 11) {
        std::fprintf(stderr, "usage: candidates IN.raw W H CHANNELS OUT_W OUT_H LIBRARY FILTER OUT.raw [TOP,HEIGHT]\n");
        return 2;
    }
    if (argc == 11 && std::sscanf(argv[10], "%lf,%lf", &g_top, &g_height) != 2) return 2;
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]), c = std::atoi(argv[4]);
    const int ow = std::atoi(argv[5]), oh = std::atoi(argv[6]);
    const std::string lib = argv[7], filter = argv[8];
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * c);
    FILE* f = std::fopen(argv[1], "rb");
    // The input is headerless, w * h * c interleaved bytes; a shorter file ends the program here.
    if (!f || std::fread(raw.data(), 1, raw.size(), f) != raw.size()) return 1;
    std::fclose(f);
    if (lib == "vips") {
        if (VIPS_INIT(argv[0])) return 1;
        // With its operation cache on, vips could answer the later runs from the first one's
        // result; a limit of 0 makes each run compute.
        vips_cache_set_max(0);
    }
    float lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = static_cast<float>(ToLinear(i));
    Planes in(w, h, c), out(ow, oh, c);
    for (int y = 0; y < h; ++y)
        for (int k = 0; k < c; ++k) {
            float* r = in.row(k, y);
            for (int x = 0; x < w; ++x) r[x] = lut[raw[(static_cast<size_t>(y) * w + x) * c + k]];
        }
    std::vector<float> packed;
    // Packing happens before the memory baseline and the clock, so neither charges it to the
    // library.
    if (lib == "pixman") packed = Interleave(in, 4);
    if (lib == "stb" || lib == "vips") packed = Interleave(in, c);
    const long before = PeakKiB();
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run) {
        // The clock covers the whole adapter call: setup, resize, cleanup and any split back into
        // planes.
        const auto t0 = std::chrono::steady_clock::now();
        bool ok = false;
        if (lib == "swscale") ok = Swscale(in, out, filter, 0);
        else if (lib == "swscale-bands") ok = Swscale(in, out, filter, 16);
        else if (lib == "zimg") ok = Zimg(in, out, filter, false);
        else if (lib == "zimg-bands") ok = Zimg(in, out, filter, true);
        else if (lib == "pixman") ok = Pixman(packed, w, h, out, filter);
        else if (lib == "stb") ok = Stb(packed, w, h, c, out, filter);
        else if (lib == "vips") ok = Vips(packed, w, h, c, out, filter);
        if (!ok) {
            std::printf("%s %s: not available\n", lib.c_str(), filter.c_str());
            return 3;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    // Read before the 8-bit result is allocated, so that buffer does not count.
    const long added = PeakKiB() - before;
    std::vector<uint8_t> result(static_cast<size_t>(ow) * oh * c);
    for (int y = 0; y < oh; ++y)
        for (int k = 0; k < c; ++k)
            for (int x = 0; x < ow; ++x) result[(static_cast<size_t>(y) * ow + x) * c + k] = ToSrgb(out.row(k, y)[x]);
    f = std::fopen(argv[9], "wb");
    std::fwrite(result.data(), 1, result.size(), f);
    std::fclose(f);
    // ms is sorted, so element 2 of the five is the median.
    std::printf("%s %s: %.1f ms (median of 5), %.1f MiB added\n", lib.c_str(), filter.c_str(), ms[2], added / 1024.0);
    return 0;
}
