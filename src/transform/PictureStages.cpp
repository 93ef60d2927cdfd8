#include "PictureStages.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "Attention.h"
#include "Buffer.h"
#include "CurveStage.h"
#include "Orientation.h"
#include "ReverseRows.h"

namespace tbd {
namespace {

CStatus BadGeometry(const char* why, const SPictureInfo& input) {
    char reason[CStatus::kReasonBytes];
    std::snprintf(reason, sizeof reason, "%s (%u x %u pixels)", why, input.decoded.scale > 1 ? input.decoded.fullWidth : input.width,
                  input.decoded.scale > 1 ? input.decoded.fullHeight : input.height);
    return CStatus::Fail(EStatus::BadOption, reason, ESubject::Input);
}

// The scaled picture and the canvas, judged as a decoded picture is: "more pixels than the
// limit: 1,000 x 1,000 is 1,000,000 pixels, the limit 100", said of the stages.
CStatus JudgeMade(const SLimits& limits, const SGeometryPlan& plan, uint32_t width, uint32_t height) {
    const uint32_t sizes[2][2] = {{plan.scaledWidth, plan.scaledHeight}, {plan.canvasWidth, plan.canvasHeight}};
    for (const auto& s : sizes) {
        const CStatus st = CheckPictureSize(limits, s[0], s[1], nullptr);
        if (st.ok()) continue;
        char reason[2 * CStatus::kReasonBytes];  // cut to the reason's size
        std::snprintf(reason, sizeof reason, "what the stages make of %u x %u pixels: %s", width, height, st.reason);
        return CStatus::Fail(EStatus::TooLarge, reason, ESubject::Input);
    }
    return CStatus::Success();
}

bool MovesPixels(const SGeometryPlan& p) {
    return p.Crops() || p.resample || p.Pads() || p.rotation != ERotation::None;
}

// The stages' rows, owned together with what they may hold: [reversed] -> chain -> [to linear
// light] -> the next stage.
class CStagesHead final : public CRowSink {
public:
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override { return stages.Put(rows, stride, count); }
    CStatus Close() override { return stages.Close(); }

    CStageMemory memory{0};
    CStageChain stages;
};

}  // namespace

bool SStageRequest::Any() const {
    const SGeometryRequest& g = geometry;
    return g.crop || g.resize.width != 0 || g.resize.height != 0 || HasLengths(g) || g.rotation != ERotation::None || !tone.Identity();
}

CPictureStages::CPictureStages(const SStageRequest& request, EGrayRule rule, bool colours)
    : m_request(request), m_rule(rule), m_colours(colours) {}

CStatus CPictureStages::GeometryFor(const SPictureInfo& input, SGeometryRequest& out, double& xDpi,
                                    double& yDpi) const {
    out = m_request.geometry;
    xDpi = yDpi = 0;
    if (!HasLengths(out)) return CStatus::Success();
    xDpi = yDpi = m_request.lengthsDpi;
    if (xDpi == 0) {
        const SResolution r = input.resolution.InWholeInches();
        const double perInch = r.unit == EResolutionUnit::Inch ? 1 : r.unit == EResolutionUnit::Centimetre ? 2.54 : 0;
        xDpi = r.x * perInch, yDpi = r.y * perInch;
    }
    if (!(xDpi > 0 && yDpi > 0))
        return CStatus::Fail(EStatus::BadOption,
                             "a size or crop in mm, cm or in needs a resolution, and the picture has none: give --dpi "
                             "(the dpi field) or a device",
                             ESubject::Input);
    ResolveLengths(out, xDpi, yDpi);
    return CStatus::Success();
}

CStatus CPictureStages::PlanFor(const SPictureInfo& input, SGeometryPlan& full, SGeometryPlan& delivered) const {
    const SDecodeScale& d = input.decoded;
    const bool scaled = d.scale > 1;
    SGeometryRequest geometry;
    double xDpi = 0, yDpi = 0;
    CStatus lengths = GeometryFor(input, geometry, xDpi, yDpi);
    if (!lengths.ok()) return lengths;
    const char* why = PlanGeometry(scaled ? d.fullWidth : input.width, scaled ? d.fullHeight : input.height,
                                   geometry, full);
    if (why != nullptr) return BadGeometry(why, input);
    CStatus st = JudgeMade(m_request.limits, full, full.inputWidth, full.inputHeight);
    if (!st.ok()) return st;
    delivered = scaled ? PlanForDecodeScale(full, d.scale) : full;
    if (delivered.inputWidth != input.width || delivered.inputHeight != input.height)
        return CStatus::Fail(EStatus::Internal, "the picture was decoded at another size than its plan's");
    return CStatus::Success();
}

CStatus CPictureStages::Plan(const SPictureInfo& input, SPictureInfo& output) {
    SGeometryPlan full, delivered;
    CStatus st = PlanFor(input, full, delivered);
    if (!st.ok()) return st;
    output = input;
    output.width = delivered.outputWidth;
    output.height = delivered.outputHeight;
    output.bottomUp = input.bottomUp && !MovesPixels(delivered);
    output.decoded = SDecodeScale{};
    if (m_colours) output.layout = ERowLayout::Rgb;
    // dots per inch scaled as the pixels were, swapped by a quarter turn
    // (per inch where it is a whole number of dots per inch, as a file's pixels per metre
    // stand for one: the axes scale alike)
    SGeometryRequest geometry;
    double xDpi = 0, yDpi = 0;
    GeometryFor(input, geometry, xDpi, yDpi);
    const SResolution r = input.resolution.InWholeInches();
    if (xDpi > 0) {
        // sizes given as lengths print at the resolution they were measured in
        output.resolution = SResolution::PerInch(xDpi, yDpi);
    } else if (r.known()) {
        double x = 0, y = 0;
        ResolutionAfter(full, r.x, r.y, x, y);
        output.resolution = SResolution::Of(x, y, r.unit);
    }
    return st;
}

CStatus CPictureStages::Make(const SPictureInfo& input, CRowSink& next, std::unique_ptr<CRowSink>& out) {
    SGeometryPlan full, delivered;
    CStatus st = PlanFor(input, full, delivered);
    if (!st.ok()) return st;
    std::unique_ptr<CStagesHead> head(new (std::nothrow) CStagesHead);
    if (!head) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the picture stages");
    head->memory = CStageMemory(MemoryBudget(m_request.limits, input.inputBytes));
    const SRowFormat rows{input.width, input.height, m_colours ? ERowLayout::Rgb : ERowLayout::Gray};
    std::vector<SStageDescriptor> stages;
    if (input.bottomUp && MovesPixels(delivered)) {
        // the geometry counts rows from the top: a picture that arrives bottom row first is
        // turned the right way up before it
        const uint32_t rowBytes = input.width * BytesPerPixel(rows.layout);  // a side is at most 2^20 pixels
        SStageDescriptor d;
        d.name = "the picture's rows turned the right way up";
        d.wholePicture = true;
        d.heldBytes = uint64_t{rowBytes} * input.height;
        d.make = [&input, rowBytes](CRowSink& after, std::unique_ptr<CRowSink>& made) {
            std::unique_ptr<CReverseRows> reverse(new (std::nothrow) CReverseRows);
            if (!reverse) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the picture stages");
            const CStatus started = reverse->Start(rowBytes, input.height, false, after);
            made = std::move(reverse);
            return started;
        };
        stages.push_back(std::move(d));
    }
    SStageDescriptor geometry;
    geometry.name = "the geometry and tone";
    geometry.make = [&](CRowSink& after, std::unique_ptr<CRowSink>& made) {
        const SColour& p = m_request.pad;
        uint8_t pad[3] = {GrayOfColour(ConversionRule(m_rule), p.r, p.g, p.b), 0, 0};
        if (m_colours) {
            pad[0] = p.r;
            pad[1] = p.g;
            pad[2] = p.b;
        }
        std::unique_ptr<CTransformChain> chain;
        const CStatus created = CTransformChain::Create(rows, delivered, m_request.filter, pad, m_request.tone, after, chain,
                                                      &head->memory);
        made = std::move(chain);
        return created;
    };
    stages.push_back(std::move(geometry));
    if (m_rule == EGrayRule::Linear && !m_colours) {
        SStageDescriptor d;
        d.name = "gray levels to linear light";
        d.make = [&](CRowSink& after, std::unique_ptr<CRowSink>& made) {
            uint8_t table[256];
            GrayLevelTable(EGrayRule::Linear, table);
            const SRowFormat gray{delivered.outputWidth, delivered.outputHeight, ERowLayout::Gray};
            std::unique_ptr<CCurveStage> linear;
            const CStatus created = CCurveStage::Create(gray, table, after, linear);
            made = std::move(linear);
            return created;
        };
        stages.push_back(std::move(d));
    }
    if (!(st = head->stages.Build(std::move(stages), next, &head->memory)).ok()) return st;
    out = std::move(head);
    return st;
}

bool CPictureStages::WantsLook() const {
    const SGeometryRequest& g = m_request.geometry;
    const bool sized = g.resize.width != 0 || g.resize.height != 0 || g.resize.widthMm > 0 || g.resize.heightMm > 0;
    return g.gravity == EGravity::Attention && sized && (g.fit == EFit::Cover || g.fit == EFit::None);
}

CStatus CPictureStages::Look(CRowReader& reader) {
    const SPictureInfo& stored = reader.Info();
    const SPictureInfo info = ShownInfo(stored);  // the crop and the look are of the picture as shown
    SGeometryRequest g;
    double xDpi = 0, yDpi = 0;
    CStatus st = GeometryFor(info, g, xDpi, yDpi);
    if (!st.ok()) return st;
    // the crop's rectangle in the rows as delivered (a decoded fraction maps it down)
    const uint32_t scale = info.decoded.scale > 1 ? info.decoded.scale : 1;
    uint32_t x0 = 0, y0 = 0, w = info.width, h = info.height;
    if (g.crop) {
        x0 = std::min(info.width, g.cropRect.x / scale), y0 = std::min(info.height, g.cropRect.y / scale);
        w = std::min(info.width - x0, std::max<uint32_t>(1, g.cropRect.width / scale));
        h = std::min(info.height - y0, std::max<uint32_t>(1, g.cropRect.height / scale));
    }
    if (w == 0 || h == 0) return CStatus::Success();  // the plan says what is wrong
    const uint32_t bpp = BytesPerPixel(info.layout);
    ByteBuffer row, rgb;
    if (!(st = AllocateBuffer(uint64_t{stored.width} * bpp + 1, row)).ok() ||
        !(st = AllocateBuffer(uint64_t{stored.width} * 3 + 1, rgb)).ok())
        return st;
    CAttention attention;
    attention.Start(w, h);
    // rows kept in the order they stand (a bottom-up picture's reversed, a turned one's placed
    // as shown), so as one pass
    std::vector<uint8_t> held;
    const bool turned = Turns(stored.orientation);
    const bool reversed = info.bottomUp && !turned;
    if (turned) held.resize(size_t{info.width} * 3 * info.height);
    if (reversed) held.resize(size_t{w} * 3 * h);
    const STone tone;
    for (uint32_t r = 0; r < stored.height; ++r) {
        if (!(st = reader.ReadRows(row.get(), 0, 1)).ok()) return st;
        const uint32_t y = reversed ? info.height - 1 - r : r;
        if (!turned && (y < y0 || y >= y0 + h)) continue;
        if (info.layout == ERowLayout::Index) {
            for (uint32_t x = 0; x < stored.width; ++x) {
                const SColour c = info.palette[row.get()[x]];
                rgb.get()[3 * x] = c.r, rgb.get()[3 * x + 1] = c.g, rgb.get()[3 * x + 2] = c.b;
            }
        } else {
            ColourRow(tone, info.layout, row.get(), rgb.get(), stored.width);
        }
        if (turned) {
            PlaceStoredRow(stored.orientation, stored.width, stored.height, r, rgb.get(), 3, held.data());
            continue;
        }
        if (reversed) {
            std::copy(rgb.get() + 3 * x0, rgb.get() + 3 * (x0 + w), held.data() + size_t{y - y0} * w * 3);
        } else {
            attention.AddRow(rgb.get() + 3 * x0);
        }
    }
    for (uint32_t y = 0; reversed && y < h; ++y) attention.AddRow(held.data() + size_t{y} * w * 3);
    for (uint32_t y = y0; turned && y < y0 + h; ++y) attention.AddRow(held.data() + (size_t{y} * info.width + x0) * 3);
    attention.Centre(m_request.geometry.attentionX, m_request.geometry.attentionY);
    return reader.Finish();
}

unsigned CPictureStages::LookScale(uint32_t width, uint32_t height) const {
    // the look averages the picture (or its crop) down to CAttention::kMaxSide a side anyway:
    // a fraction of the decoding that keeps that many pixels on the shorter side serves it
    const SGeometryRequest& g = m_request.geometry;
    const bool cropped = g.crop && !HasLengths(g);
    const uint32_t w = cropped ? std::min(width, g.cropRect.width) : width;
    const uint32_t h = cropped ? std::min(height, g.cropRect.height) : height;
    unsigned scale = 8;
    while (scale > 1 && std::min(w, h) / scale < CAttention::kMaxSide) scale /= 2;
    return scale;
}

unsigned CPictureStages::DecodeScale(uint32_t width, uint32_t height) const {
    // lengths in the picture's own resolution are not known yet: decoded whole
    SGeometryRequest geometry = m_request.geometry;
    if (HasLengths(geometry)) {
        if (m_request.lengthsDpi == 0) return 1;
        ResolveLengths(geometry, m_request.lengthsDpi, m_request.lengthsDpi);
    }
    SGeometryPlan plan;
    if (PlanGeometry(width, height, geometry, plan) != nullptr) return 1;
    return ChooseDecodeScale(plan, m_request.filter == EFilter::Nearest);
}

}  // namespace tbd
