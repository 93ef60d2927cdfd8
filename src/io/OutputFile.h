// Writing an output file so that a failure never leaves a partial or damaged file behind and
// no other user can read, redirect or destroy it. The one output policy of the library:
//
// - A path that names nothing, or a regular file, is written to a temporary file in the same
//   folder (".NAME.tmp-" and random letters) and moved into place in one step once every
//   byte was written and the file closed without error. An existing file is replaced only by
//   a complete one and on failure nothing is left behind; the replacement keeps the file's
//   owner (where the caller may give it away), group and permissions; a new file gets the mode
//   a new file gets there (0666 less the umask, or what the folder's default ACL gives). Either
//   way the temporary file is readable by the caller alone until it gets them.
//   (No fsync: the replacement is atomic, but not forced to the disk before returning.)
// - An existing file the caller may not write, or one whose mode gives no one write
//   permission (for root too), is refused: "the output is read-only".
// - Symbolic links are followed to the end of their chain and the file there replaced, the
//   links kept; in a sticky folder that everyone may write, only links that belong to the
//   caller or the folder's owner are followed. Too many links (a loop) is refused.
// - A pipe, terminal, device or socket is written through, never replaced.
// - A folder, a block device or a path that cannot be examined is refused with the reason.
#pragma once

#include "ByteSource.h"
#include "NativePath.h"
#include "Status.h"

namespace tbd {

using ProduceBytes = CFunctionRef<CStatus(CByteSink&)>;

// Writes the bytes that `produce` sends to its sink into path. An exception from `produce`
// never leaves this function: it becomes a status, after the cleanup.
CStatus WriteOutputFile(const NativePath& path, ProduceBytes produce);

}  // namespace tbd
