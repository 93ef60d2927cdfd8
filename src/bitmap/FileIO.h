// File access at the edge of the library: opening an input file as a byte source, and
// writing an output file so that a failure never leaves a partial or damaged file behind.
// Paths are UTF-8.
#pragma once

#include <functional>
#include <memory>

#include "ByteSource.h"
#include "Status.h"

namespace tbd {

// Opens path for reading. A regular file is read where it lies; a pipe or device is read
// to its end first.
CStatus OpenInputFile(const char* path, std::unique_ptr<CByteSource>& out);

// Writes the bytes that `produce` sends to its sink into path.
// - A regular file (or a new one) is written to a temporary file in the same folder and
//   renamed into place once every byte was written and the file closed without error: an
//   existing file is replaced only by a complete one, and on failure nothing is left behind.
//   (No fsync: the replacement is atomic, but not forced to the disk before returning.)
//   A symbolic link is kept and its target replaced. A replaced file keeps its permission bits.
// - Anything else (a pipe, a terminal, /dev/stdout) is written through, never replaced.
CStatus WriteOutputFile(const char* path, const std::function<CStatus(CByteSink&)>& produce);

}  // namespace tbd
