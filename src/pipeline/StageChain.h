// The one pipeline builder: a chain of stages made from a list of descriptors, first to last,
// each saying what it is and whether it needs the whole picture before it passes a row on
// (a rotation, normalize, rows turned the right way up). The builder makes the stages last to
// first, each given the next as its sink, and owns them; the chain is a sink itself, the head
// of its stages: rows put to it go to the first, and the last one's rows go to the chain's end.
// With no stages the rows go straight to the end. A descriptor may make nothing (a thread of
// its own that cannot be had): the rows then go straight on to the next. What a stage that
// needs the whole picture holds is asked of the chain's memory by the builder, before the
// stage is made, so that a picture too large for it is refused naming that stage.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "RowSink.h"
#include "StageMemory.h"

namespace tbd {

struct SStageDescriptor {
    const char* name = "";
    bool wholePicture = false;  // holds every row of the picture before it passes one on
    uint64_t heldBytes = 0;     // what it holds of the picture, asked of the chain's memory
    const char* held = nullptr;  // what a refusal calls them ("the rotation's picture"); the name where none
    // Makes the stage ahead of `next`, or nothing (success, `out` left empty).
    std::function<CStatus(CRowSink& next, std::unique_ptr<CRowSink>& out)> make;
};

class CStageChain final : public CRowSink {
public:
    CStageChain() = default;
    CStageChain(const CStageChain&) = delete;
    CStageChain& operator=(const CStageChain&) = delete;
    // First to last, so that a stage with a thread of its own stops before the stages it feeds go.
    ~CStageChain() override { Clear(); }

    // Makes `stages` (first to last) ahead of `end`, each stage's held bytes asked of `memory`
    // (none: no budget); a failure leaves the chain empty.
    CStatus Build(std::vector<SStageDescriptor> stages, CRowSink& end, CStageMemory* memory = nullptr);

    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        return m_first->Put(rows, stride, count);
    }
    // Each stage's Close puts its last rows to the next and closes it, down to the end.
    CStatus Close() override { return m_first->Close(); }

    size_t StageCount() const { return m_stages.size(); }
    // The stages that hold the whole picture, by their descriptors' names, first to last.
    const std::vector<const char*>& WholePictureStages() const { return m_whole; }

private:
    void Clear();

    std::vector<std::unique_ptr<CRowSink>> m_stages;  // first to last
    std::vector<const char*> m_whole;
    CRowSink* m_first = nullptr;
};

}  // namespace tbd
