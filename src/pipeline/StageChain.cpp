#include "StageChain.h"

#include <utility>

namespace tbd {

CStatus CStageChain::Build(std::vector<SStageDescriptor> stages, CRowSink& end) {
    m_stages.clear();
    m_whole.clear();
    m_first = &end;
    std::vector<std::unique_ptr<CRowSink>> made(stages.size());
    CRowSink* next = &end;
    for (size_t i = stages.size(); i-- > 0;) {
        const CStatus st = stages[i].make(*next, made[i]);
        if (!st.ok()) return m_first = &end, st;
        if (!made[i]) return CStatus::Fail(EStatus::Internal, "a stage was not made");
        next = made[i].get();
    }
    m_stages = std::move(made);
    m_first = next;
    for (const SStageDescriptor& d : stages)
        if (d.wholePicture) m_whole.push_back(d.name);
    return CStatus::Success();
}

}  // namespace tbd
