// Opening a path beneath the root so that nothing outside it is reached: openat2 with
// RESOLVE_BENEATH where the kernel has it (symlinks followed only while they stay beneath),
// else a walk one name at a time that follows no symlink at all.
#pragma once

#include <string>

namespace bmpdither_serve {

enum class EResolver { Auto, Walk };

// ROOT/PATH (PATH as SafeRelativePath takes it) opened read-only, a folder when `folder`, else
// a regular file: the descriptor, or -1 (missing, outside the root, or of the other kind).
int OpenBeneath(int rootFd, const std::string& path, bool folder, EResolver how = EResolver::Auto);

}  // namespace bmpdither_serve
