// Opening an input file as a byte source.
#pragma once

#include <memory>

#include "ByteSource.h"
#include "NativePath.h"
#include "Status.h"

namespace tbd {

// What an input's first bytes must be, judged before a pipe is read to its end: a failure ends
// the reading with that status.
using InputJudge = CFunctionRef<CStatus(const uint8_t* head, size_t n)>;
// How many first bytes a judge sees at least (fewer when the input is shorter): a signature,
// and a BMP's headers.
constexpr size_t kJudgedBytes = 256;

// A regular file is read where it lies; a pipe or device is read to its end first, up to
// kMaxStreamBytes, once `judge` (when given) has accepted its first bytes.
CStatus OpenInputFile(const NativePath& path, std::unique_ptr<CByteSource>& out, const InputJudge* judge = nullptr);

}  // namespace tbd
