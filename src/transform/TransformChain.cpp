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
    std::unique_ptr<CTransformChain> chain(new (std::nothrow) CTransformChain(input, sink));
    if (!chain) return CStatus::Fail(EStatus::OutOfMemory, "out of memory");
    // the formats between the stages, first to last
    const ERowLayout layout = input.layout;
    const SRowFormat scaled{plan.scaledWidth, plan.scaledHeight, layout};
    const SRowFormat canvas{plan.canvasWidth, plan.canvasHeight, layout};
    const SRowFormat turned{plan.outputWidth, plan.outputHeight, layout};
    chain->m_output = turned;

    // made from the last to the first, each given the next as its sink
    std::vector<std::unique_ptr<CTransformStage>> reversed;
    CRowSink* next = &sink;
    CStatus st;
    auto add = [&](CTransformStage* stage) {
        next = stage;
        reversed.emplace_back(stage);
    };
    if (!tone.curve.Identity()) {
        uint8_t table[256];
        BuildToneTable(tone.curve, table);
        std::unique_ptr<CCurveStage> s;
        if (!(st = CCurveStage::Create(turned, table, *next, s)).ok()) return st;
        add(s.release());
    }
    if (tone.sharpen > 0) {
        std::unique_ptr<CSharpenStage> s;
        if (!(st = CSharpenStage::Create(turned, tone.sharpen, *next, s, memory)).ok()) return st;
        add(s.release());
    }
    if (tone.normalize) {
        std::unique_ptr<CNormalizeStage> s;
        if (!(st = CNormalizeStage::Create(turned, *next, s, memory, tone.autoGamma)).ok()) return st;
        add(s.release());
    }
    if (plan.rotation != ERotation::None) {
        std::unique_ptr<CRotateStage> s;
        if (!(st = CRotateStage::Create(canvas, plan.rotation, *next, s, memory)).ok()) return st;
        add(s.release());
    }
    if (plan.Pads()) {
        std::unique_ptr<CCanvasStage> s;
        if (!(st = CCanvasStage::Create(scaled, plan.canvasWidth, plan.canvasHeight, plan.placeX, plan.placeY, pad, *next, s))
                 .ok())
            return st;
        add(s.release());
    }
    if (plan.resample) {
        std::unique_ptr<CResizeStage> s;
        if (!(st = CResizeStage::Create(input, plan.source, plan.scaledWidth, plan.scaledHeight, filter, *next, s, memory)).ok())
            return st;
        add(s.release());
    } else if (plan.Crops()) {
        const uint32_t x = static_cast<uint32_t>(plan.source.left), y = static_cast<uint32_t>(plan.source.top);
        if (!CCropStage::Fits(input, x, y, plan.scaledWidth, plan.scaledHeight))
            return CStatus::Fail(EStatus::Internal, "the crop does not lie within the picture");
        CTransformStage* s = new (std::nothrow) CCropStage(input, x, y, plan.scaledWidth, plan.scaledHeight, *next);
        if (!s) return CStatus::Fail(EStatus::OutOfMemory, "out of memory");
        add(s);
    }
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) chain->m_stages.push_back(std::move(*it));
    out = std::move(chain);
    return CStatus::Success();
}

CStatus CTransformChain::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    return m_stages.empty() ? m_sink.Put(rows, stride, count) : m_stages.front()->Put(rows, stride, count);
}

// Each stage's Close puts its last rows to the next and closes it, down to the chain's sink.
CStatus CTransformChain::Close() { return m_stages.empty() ? m_sink.Close() : m_stages.front()->Close(); }

}  // namespace tbd
