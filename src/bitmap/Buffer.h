// The one place picture buffers are allocated: uninitialised bytes (every byte is written
// before it is read), with allocation failure turned into a status instead of an exception.
#pragma once

#include <cstdint>
#include <memory>

#include "Status.h"

namespace tbd {

using ByteBuffer = std::unique_ptr<uint8_t[]>;

CStatus AllocateBuffer(uint64_t bytes, ByteBuffer& out);

}  // namespace tbd
