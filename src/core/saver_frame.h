// The saver's per-frame work on its off-screen bitmap, shared by the saver window and the
// benchmarks.
#pragma once

#include "core/bitmap.h"
#include "core/settings.h"
#include "core/swarm.h"

namespace mxq {

// Fills the whole bitmap black with a solid brush. The bitmap wipes only what was drawn since
// its last wipe: the rest is black already.
void WipeBuffer(Bitmap& buffer);

// One tick without the copy to the screen: the wipe unless trails are on, then one step of
// the swarm on a screen of width x height pixels.
void StepFrame(Bitmap& buffer, const Settings& settings, Swarm& swarm, int width, int height);

}  // namespace mxq
