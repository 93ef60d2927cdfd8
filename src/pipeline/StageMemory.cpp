#include "StageMemory.h"

#include <cstdio>

namespace tbd {

CStatus CStageMemory::Take(uint64_t bytes, const char* what) {
    if (bytes <= m_budget - m_taken) {
        m_taken += bytes;
        return CStatus::Success();
    }
    char why[CStatus::kReasonBytes];
    std::snprintf(why, sizeof why, "%s would take %llu MiB, more than the %llu MiB of memory its stages may take", what,
                  static_cast<unsigned long long>((bytes >> 20) + 1), static_cast<unsigned long long>(m_budget >> 20));
    return CStatus::Fail(EStatus::TooLarge, why, ESubject::Input);
}

}  // namespace tbd
