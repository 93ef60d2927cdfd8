// What the stages of one chain may hold between them, for the builder (StageChain.h) to ask
// before it makes a stage that needs the whole picture.
#pragma once

#include <cstdint>

#include "Status.h"

namespace tbd {

// What the stages of one picture may hold between them (the job's memory budget, Limits.h),
// asked before each allocation, so that a picture too large for it is refused as that, before
// any memory is taken, and never left to the system to run out. Null where a caller sets none.
class CStageMemory {
public:
    explicit CStageMemory(uint64_t budget) : m_budget(budget) {}
    // Counts `bytes` against the budget, or refuses them (TooLarge) naming `what` needs them.
    CStatus Take(uint64_t bytes, const char* what);
    uint64_t Left() const { return m_budget - m_taken; }

private:
    uint64_t m_budget, m_taken = 0;
};

}  // namespace tbd
