// The picture stages (src/transform) at the chain's insertion point (Chain.h): what a job asks
// of them (crop, fit or resize, padding, rotation, tone), planned for each picture and made
// ahead of its halftone, on gray rows (or on red-green-blue ones for a palette of colours):
//
//   [rows reversed, for a bottom-up picture whose geometry changes] -> crop / resize -> canvas
//   -> rotate -> normalize -> sharpen -> tone curve -> [gray rows: sRGB to linear light, for
//   that rule]
//
// The geometry is planned on the picture's full size, so a picture its reader decoded at a
// fraction of its size (DecodeScale) comes out as it would have from the whole. The
// resolution follows the scaling (and a quarter turn swaps it), so the printed size stays.
// Every picture the geometry makes on the way (the scaled one, the canvas) is judged against
// the job's pixel limit when the stages are planned, so that a job asking for more is refused
// before any of its work.
#pragma once

#include <cstdint>
#include <memory>

#include "Chain.h"
#include "Geometry.h"
#include "GrayRules.h"
#include "Limits.h"
#include "Resampler.h"
#include "TransformChain.h"

namespace tbd {

struct SStageRequest {
    SGeometryRequest geometry;
    EFilter filter = EFilter::Lanczos;
    SColour pad{255, 255, 255};  // white
    SToneRequest tone;
    // The job's limits: the pictures the stages make are judged by its pixel limit as decoded
    // ones are (before any row is read), and what they hold by its memory budget.
    SLimits limits;
    // The resolution that sizes and crops given as lengths are in, in dots per inch (the job's
    // --dpi or its device's); 0: the picture's own, which it must then have.
    double lengthsDpi = 0;

    // Whether any stage is asked for.
    bool Any() const;
};

class CPictureStages final : public CStageInsert {
public:
    // `rule`: the job's gray rule, which the padding's colour becomes gray by. The linear
    // rule's levels are linear light, which the stages (whose filters and curves work on
    // sRGB-coded values) must not see: its job converts by rec709 instead (ConversionRule),
    // and the stages decode their result to linear light last. `colours`: the stages take and
    // pass on sRGB-coded colour rows, for a palette's halftone (which measures light itself).
    CPictureStages(const SStageRequest& request, EGrayRule rule, bool colours = false);
    static EGrayRule ConversionRule(EGrayRule rule) { return rule == EGrayRule::Linear ? EGrayRule::Rec709 : rule; }

    ERowLayout Takes() const override { return m_colours ? ERowLayout::Rgb : ERowLayout::Gray; }
    CStatus Plan(const SPictureInfo& input, SPictureInfo& output) override;
    CStatus Make(const SPictureInfo& input, CRowSink& next, std::unique_ptr<CRowSink>& head) override;
    unsigned DecodeScale(uint32_t width, uint32_t height) const override;
    // The attention gravity, where the picture is cut: the point of most interest, found on a
    // reading of its own.
    bool WantsLook() const override;
    CStatus Look(CRowReader& reader) override;
    unsigned LookScale(uint32_t width, uint32_t height) const override;

private:
    // The geometry for the picture as it is delivered (the full plan mapped onto a decoded
    // fraction), and whether it moves pixels at all.
    CStatus PlanFor(const SPictureInfo& input, SGeometryPlan& full, SGeometryPlan& delivered) const;
    // The geometry asked for, its lengths in the picture's pixels (and the resolution they are
    // in, 0 for none), or the refusal of a picture with no resolution to take them in.
    CStatus GeometryFor(const SPictureInfo& input, SGeometryRequest& out, double& xDpi, double& yDpi) const;

    SStageRequest m_request;
    EGrayRule m_rule;
    bool m_colours;
};

}  // namespace tbd
