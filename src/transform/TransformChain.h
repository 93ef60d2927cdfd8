// The stages between a picture's reader and its halftoning, made from a geometry plan and a
// tone, in the one order the engine follows:
//
//   crop or resize  ->  canvas (padding)  ->  rotate  ->  normalize  ->  sharpen  ->  curve
//
// (the tone curve being brightness and contrast, gamma, dot gain). Stages the plan and tone do
// not need are left out, so that with nothing asked the chain passes rows on untouched. The
// chain is a sink itself: it puts its rows to the first stage, and the last stage's rows go
// to the chain's sink.
#pragma once

#include <memory>
#include <vector>

#include "Geometry.h"
#include "Resampler.h"
#include "StageChain.h"
#include "StageRows.h"
#include "ToneCurve.h"
#include "Warnings.h"

namespace tbd {

struct SToneRequest {
    SToneCurve curve;
    bool normalize = false;
    bool autoGamma = false;  // with normalize: a gamma from the histogram too
    double sharpen = 0;  // the unsharp mask's amount; 0 for none
    std::shared_ptr<CWarnings> notes;  // when given (verbose): what the stages chose is said there

    bool Identity() const { return curve.Identity() && !normalize && sharpen == 0; }
};

class CTransformChain final : public CTransformStage {
public:
    // `pad`: the canvas colour in the input's layout (one gray byte, or red, green, blue).
    // `memory`: what the stages that hold rows may take between them, or null for no budget.
    static CStatus Create(const SRowFormat& input, const SGeometryPlan& plan, EFilter filter, const uint8_t pad[3],
                          const SToneRequest& tone, CRowSink& sink, std::unique_ptr<CTransformChain>& out,
                          CStageMemory* memory = nullptr);

    SRowFormat Output() const override { return m_output; }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;

    size_t StageCount() const { return m_stages.StageCount(); }
    const std::vector<const char*>& WholePictureStages() const { return m_stages.WholePictureStages(); }

private:
    explicit CTransformChain(const SRowFormat& input) : m_input(input), m_output(input) {}

    SRowFormat m_input, m_output;
    CStageChain m_stages;
};

}  // namespace tbd
