// Opening an input file as a byte source.
#pragma once

#include <memory>

#include "ByteSource.h"
#include "NativePath.h"
#include "Status.h"

namespace tbd {

// A regular file is read where it lies; a pipe or device is read to its end first, up to
// kMaxStreamBytes.
CStatus OpenInputFile(const NativePath& path, std::unique_ptr<CByteSource>& out);

}  // namespace tbd
