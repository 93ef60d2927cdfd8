#include "TransformChain.h"

#include <new>

#include "CanvasStage.h"
#include "CropStage.h"
#include "CurveStage.h"
#include "NormalizeStage.h"
#include "ResizeStage.h"
#include "RotateStage.h"
#include "SharpenStage.h"

namespace tbd {

CStatus CTransformChain::Create(const SRowFormat& input, const SGeometryPlan& plan, EFilter filter, const uint8_t pad[3],
                                const SToneRequest& tone, CRowSink& sink, std::unique_ptr<CTransformChain>& out,
                                CStageMemory* memory) {
    if (input.width != plan.inputWidth || input.height != plan.inputHeight)
        return CStatus::Fail(EStatus::Internal, "the geometry was planned for another picture size");
    std::unique_ptr<CTransformChain> chain(new (std::nothrow) CTransformChain(input));
    if (!chain) return CStatus::Fail(EStatus::OutOfMemory, "out of memory");
    // the formats between the stages, first to last
    const ERowLayout layout = input.layout;
    const SRowFormat scaled{plan.scaledWidth, plan.scaledHeight, layout};
    const SRowFormat canvas{plan.canvasWidth, plan.canvasHeight, layout};
    const SRowFormat turned{plan.outputWidth, plan.outputHeight, layout};
    chain->m_output = turned;

    // first to last; the builder makes them last to first, each given the next as its sink
    std::vector<SStageDescriptor> stages;
    // `held`, `heldBytes`: what a stage that needs the whole picture holds, asked by the builder
    auto add = [&stages](const char* name, bool whole, auto make, const char* held = nullptr, uint64_t heldBytes = 0) {
        SStageDescriptor d;
        d.name = name;
        d.wholePicture = whole;
        d.held = held;
        d.heldBytes = heldBytes;
        d.make = [make](CRowSink& next, std::unique_ptr<CRowSink>& made) {
            std::unique_ptr<CTransformStage> s;
            const CStatus st = make(next, s);
            made = std::move(s);
            return st;
        };
        stages.push_back(std::move(d));
    };
    if (plan.resample) {
        add("the resize", false, [&](CRowSink& next, std::unique_ptr<CTransformStage>& s) {
            std::unique_ptr<CResizeStage> r;
            const CStatus st = CResizeStage::Create(input, plan.source, plan.scaledWidth, plan.scaledHeight, filter, next, r, memory);
            s = std::move(r);
            return st;
        });
    } else if (plan.Crops()) {
        add("the crop", false, [&](CRowSink& next, std::unique_ptr<CTransformStage>& s) {
            const uint32_t x = static_cast<uint32_t>(plan.source.left), y = static_cast<uint32_t>(plan.source.top);
            if (!CCropStage::Fits(input, x, y, plan.scaledWidth, plan.scaledHeight))
                return CStatus::Fail(EStatus::Internal, "the crop does not lie within the picture");
            s.reset(new (std::nothrow) CCropStage(input, x, y, plan.scaledWidth, plan.scaledHeight, next));
            return s ? CStatus::Success() : CStatus::Fail(EStatus::OutOfMemory, "out of memory");
        });
    }
    if (plan.Pads()) {
        add("the canvas", false, [&](CRowSink& next, std::unique_ptr<CTransformStage>& s) {
            std::unique_ptr<CCanvasStage> c;
            const CStatus st = CCanvasStage::Create(scaled, plan.canvasWidth, plan.canvasHeight, plan.placeX, plan.placeY, pad, next, c);
            s = std::move(c);
            return st;
        });
    }
    if (plan.rotation != ERotation::None) {
        add("the rotation", true, [&](CRowSink& next, std::unique_ptr<CTransformStage>& s) {
            std::unique_ptr<CRotateStage> r;
            const CStatus st = CRotateStage::Create(canvas, plan.rotation, next, r, memory);
            s = std::move(r);
            return st;
        }, "the rotation's picture", CRotateStage::HeldBytes(canvas));
    }
    if (tone.normalize) {
        add("normalize", true, [&](CRowSink& next, std::unique_ptr<CTransformStage>& s) {
            std::unique_ptr<CNormalizeStage> n;
            const CStatus st = CNormalizeStage::Create(turned, next, n, tone.autoGamma, tone.notes.get());
            s = std::move(n);
            return st;
        }, "the normalized picture", CNormalizeStage::HeldBytes(turned));
    }
    if (tone.sharpen > 0) {
        add("sharpen", false, [&](CRowSink& next, std::unique_ptr<CTransformStage>& s) {
            std::unique_ptr<CSharpenStage> h;
            const CStatus st = CSharpenStage::Create(turned, tone.sharpen, next, h, memory);
            s = std::move(h);
            return st;
        });
    }
    if (!tone.curve.Identity()) {
        add("the tone curve", false, [&](CRowSink& next, std::unique_ptr<CTransformStage>& s) {
            uint8_t table[256];
            BuildToneTable(tone.curve, table);
            std::unique_ptr<CCurveStage> c;
            const CStatus st = CCurveStage::Create(turned, table, next, c);
            s = std::move(c);
            return st;
        });
    }
    const CStatus st = chain->m_stages.Build(std::move(stages), sink, memory);
    if (!st.ok()) return st;
    out = std::move(chain);
    return CStatus::Success();
}

CStatus CTransformChain::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    return m_stages.Put(rows, stride, count);
}

CStatus CTransformChain::Close() { return m_stages.Close(); }

}  // namespace tbd
