// The engine's format table: every format it knows, with the readers and writers built in.
#pragma once

#include "PictureFormat.h"

namespace tbd {

const SFormatTable& EngineFormats();

}  // namespace tbd
