// Lanczos-3, Mitchell-Netravali (B = C = 1/3) and nearest through zimg's filter graphs, one
// axis per graph, on planes of float linear light with no colour conversion. A graph's active
// region takes a span in fractional pixels, and its filter reads the pixels beyond the span,
// as Pillow's resize(box=) does. zimg picks its vector code for the processor it runs on, so
// the last bit of a float can differ between machines (a code value of the 8-bit result, very
// rarely); outputs are compared with a tolerance, never by digest.
#include <zimg.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Buffer.h"
#include "Resampler.h"

namespace tbd {
namespace {

struct SGraphRelease {
    void operator()(zimg_filter_graph* g) const { zimg_filter_graph_free(g); }
};
using GraphPtr = std::unique_ptr<zimg_filter_graph, SGraphRelease>;

// Copies zimg's message before clearing it, and cuts the combined text to the size a status can
// hold.
CStatus ZimgFailure(const char* what) {
    char message[120];
    zimg_get_last_error(message, sizeof message);
    zimg_clear_last_error();
    char reason[CStatus::kReasonBytes];
    std::snprintf(reason, sizeof reason, "%s: %s", what, message);
    return CStatus::Fail(EStatus::Internal, reason);
}

// Horizontal passes reuse one cached graph while vertical passes build their own, and both work in
// the same scratch buffer. Calls change that state, so an instance can serve only one call at a
// time.
class CZimgResampler final : public IResampler {
public:
    CZimgResampler(EFilter filter, unsigned planes) : m_filter(filter), m_planes(planes) {}

    // The filter's half-width, which has to agree with the parameters set in Build: Lanczos's 3 is
    // its filter_param_a, and a bicubic spans 2 to either side.
    double Reach() const override {
        switch (m_filter) {
            case EFilter::Lanczos: return 3;
            case EFilter::Mitchell: return 2;
            default: return 1;
        }
    }

    // `rows` is part of the comparison because a graph has a fixed height, so a shorter last band
    // gets a new graph. Comparing the doubles exactly is enough: a tiny difference merely costs a
    // rebuild.
    CStatus Horizontal(const SFloatPlanes& in, uint32_t inWidth, double left, double width, uint32_t rows,
                       const SFloatPlanes& out, uint32_t outWidth) override {
        // the stage asks for the same span row band after row band: keep the graph
        if (!m_h || m_hKey.rows != rows || m_hKey.inWidth != inWidth || m_hKey.left != left || m_hKey.width != width ||
            m_hKey.outWidth != outWidth) {
            // Equal heights keep the vertical axis 1:1. With left 10.5, width 40 and outWidth 20,
            // each output pixel stands for 2 input pixels and the first is centred at 11.5.
            zimg_image_format src = Format(inWidth, rows), dst = Format(outWidth, rows);
            src.active_region.left = left;
            src.active_region.width = width;
            src.active_region.top = 0;
            src.active_region.height = rows;
            CStatus st = Build(src, dst, m_h);
            if (!st.ok()) return st;
            m_hKey = SKey{rows, inWidth, left, width, outWidth};
        }
        return Run(m_h.get(), in, out);
    }

    // Here `top` counts from the first row handed in, since `inRows` is the whole height the graph
    // knows of. The graph is freed on return.
    CStatus Vertical(const SFloatPlanes& in, uint32_t inRows, double top, double height, uint32_t width,
                     const SFloatPlanes& out, uint32_t outRows) override {
        zimg_image_format src = Format(width, inRows), dst = Format(width, outRows);
        src.active_region.left = 0;
        src.active_region.width = width;
        src.active_region.top = top;
        src.active_region.height = height;
        GraphPtr g;
        CStatus st = Build(src, dst, g);
        if (!st.ok()) return st;
        return Run(g.get(), in, out);
    }

private:
    // The values a horizontal graph depends on that can differ between calls; filter and plane
    // count are fixed at construction. A further value used to build that graph belongs here too,
    // or an outdated graph would be reused.
    struct SKey {
        uint32_t rows, inWidth;
        double left, width;
        uint32_t outWidth;
    };

    // Source and destination both come from here and so differ in size alone, which leaves zimg no
    // format or colour conversion to do.
    zimg_image_format Format(uint32_t width, uint32_t height) const {
        zimg_image_format f;
        zimg_image_format_default(&f, ZIMG_API_VERSION);
        f.width = width;
        f.height = height;
        f.pixel_type = ZIMG_PIXEL_FLOAT;
        f.color_family = m_planes == 1 ? ZIMG_COLOR_GREY : ZIMG_COLOR_RGB;
        if (m_planes == 3) f.matrix_coefficients = ZIMG_MATRIX_RGB;
        return f;
    }

    // Replaces `out` with a new graph and makes sure the scratch buffer is large enough for it. A
    // filter other than the two named falls through to nearest.
    CStatus Build(const zimg_image_format& src, const zimg_image_format& dst, GraphPtr& out) {
        zimg_graph_builder_params params;
        zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
        switch (m_filter) {
            case EFilter::Lanczos:
                params.resample_filter = ZIMG_RESIZE_LANCZOS;
                params.filter_param_a = 3;
                break;
            case EFilter::Mitchell:
                params.resample_filter = ZIMG_RESIZE_BICUBIC;
                // For zimg's bicubic these two are B and C.
                params.filter_param_a = params.filter_param_b = 1.0 / 3;
                break;
            default: params.resample_filter = ZIMG_RESIZE_POINT; break;
        }
        out.reset(zimg_filter_graph_build(&src, &dst, &params));
        if (!out) return ZimgFailure("the resampler cannot be set up");
        size_t tmp = 0;
        if (zimg_filter_graph_get_tmp_size(out.get(), &tmp) != ZIMG_ERROR_SUCCESS) return ZimgFailure("the resampler failed");
        // The 64 extra bytes let Run move the start up to an aligned address. The buffer is only
        // ever replaced by a larger one, so the cached horizontal graph still has room after
        // vertical graphs have used it.
        if (tmp + 64 > m_tmpBytes) {
            CStatus st = AllocateBuffer(tmp + 64, m_tmp);
            if (!st.ok()) return st;
            m_tmpBytes = tmp + 64;
        }
        return CStatus::Success();
    }

    // Processes the whole planes in a single call. Needs a successful Build first, which is what
    // sizes the scratch buffer.
    CStatus Run(const zimg_filter_graph* g, const SFloatPlanes& in, const SFloatPlanes& out) {
        zimg_image_buffer_const src;
        zimg_image_buffer dst;
        std::memset(&src, 0, sizeof src);
        std::memset(&dst, 0, sizeof dst);
        src.version = dst.version = ZIMG_API_VERSION;
        for (unsigned p = 0; p < m_planes; ++p) {
            src.plane[p].data = in.plane[p];
            src.plane[p].stride = in.stride;
            // This mask marks a full plane, where a smaller one would make zimg treat the memory
            // as a ring of rows.
            src.plane[p].mask = ZIMG_BUFFER_MAX;
            dst.plane[p].data = out.plane[p];
            dst.plane[p].stride = out.stride;
            dst.plane[p].mask = ZIMG_BUFFER_MAX;
        }
        const uintptr_t at = reinterpret_cast<uintptr_t>(m_tmp.get());
        // An address 16 past a multiple of 64 moves up by 48; the outer remainder makes an aligned
        // address move by 0 instead of 64. The shift is at most 63, within the spare bytes.
        void* tmp = m_tmp.get() + ((64 - at % 64) % 64);
        if (zimg_filter_graph_process(g, &src, &dst, tmp, nullptr, nullptr, nullptr, nullptr) != ZIMG_ERROR_SUCCESS)
            return ZimgFailure("the resampler failed");
        return CStatus::Success();
    }

    EFilter m_filter;
    unsigned m_planes;
    GraphPtr m_h;
    SKey m_hKey{};
    ByteBuffer m_tmp;
    size_t m_tmpBytes = 0;
};

}  // namespace

// The filter is not checked here: one that Build does not name yields a nearest-neighbour
// resampler, not an error.
CStatus MakeZimgResampler(EFilter filter, unsigned planes, std::unique_ptr<IResampler>& out) {
    out.reset(new (std::nothrow) CZimgResampler(filter, planes));
    return out ? CStatus::Success() : CStatus::Fail(EStatus::OutOfMemory, "out of memory");
}

}  // namespace tbd
