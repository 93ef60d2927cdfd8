// The temporary files of the writes in progress in this process, so that a program that is
// interrupted (a signal, a console break) can remove them before it exits.
#pragma once

#include "NativePath.h"

namespace tbd {

// Records a temporary file's name for the life of the write; -1 when every slot is taken
// (the write goes on; only an interruption would then leave that one file behind).
int RegisterTemporary(const NativePath& path);
void UnregisterTemporary(int slot);

// Removes every recorded temporary file. Async-signal-safe: it takes no lock, allocates
// nothing and calls only unlink (DeleteFileW on Windows); the process is expected to exit
// right after it.
void RemoveTemporaries();

}  // namespace tbd
