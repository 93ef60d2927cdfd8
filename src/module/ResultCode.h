// The C result code for each status kind.
#pragma once

#include <cstdint>

#include "Status.h"

namespace tbd {

int32_t ResultCode(EStatus kind);

}  // namespace tbd
