// The colour list of `--colors`: a preset's name, or a comma list of colours, each `#rrggbb`
// (the # may be left out, which spares quoting it from the shell) or `MEASURED=NATIVE`, two
// such colours: the one the device shows, used to choose and to diffuse, and the one the
// output holds. Spaces around the items are ignored. 2 to 256 colours.
#pragma once

#include "Palette.h"
#include "Status.h"

namespace tbd {

struct SColourRefusal {
    char reason[CStatus::kReasonBytes] = {};  // names the bad part, e.g. unknown colour preset "bwx"
};

// Fills `out`, or leaves it as it was and says why not.
bool ParseColourList(const char* colourList, SDevicePalette& out, SColourRefusal& refusal);

}  // namespace tbd
