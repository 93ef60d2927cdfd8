// The picture formats built into the engine beyond BMP.
#pragma once

#include "PictureJob.h"

namespace tbd {

const SCodecTable& EngineCodecs();

}  // namespace tbd
