#include "StageChain.h"

#include <utility>

namespace tbd {

void CStageChain::Clear() {
    for (std::unique_ptr<CRowSink>& s : m_stages) s.reset();
    m_stages.clear();
    m_whole.clear();
}

CStatus CStageChain::Build(std::vector<SStageDescriptor> stages, CRowSink& end, CStageMemory* memory) {
    Clear();
    m_first = &end;
    std::vector<std::unique_ptr<CRowSink>> made(stages.size());
    CRowSink* next = &end;
    CStatus st;
    for (size_t i = stages.size(); i-- > 0 && st.ok();) {
        if (memory != nullptr && stages[i].heldBytes != 0)
            st = memory->Take(stages[i].heldBytes, stages[i].held != nullptr ? stages[i].held : stages[i].name);
        if (st.ok()) st = stages[i].make(*next, made[i]);
        if (st.ok() && made[i]) next = made[i].get();
    }
    if (!st.ok()) {
        for (std::unique_ptr<CRowSink>& s : made) s.reset();
        return st;
    }
    for (size_t i = 0; i < stages.size(); ++i) {
        if (!made[i]) continue;
        m_stages.push_back(std::move(made[i]));
        if (stages[i].wholePicture) m_whole.push_back(stages[i].name);
    }
    m_first = next;
    return st;
}

}  // namespace tbd
