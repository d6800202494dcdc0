// The saver's per-frame work.
#include "core/saver_frame.h"

namespace mxq {

// Runs a saver tick on an off-screen bitmap; the wipe precedes the swarm's step, because the step
// bounces off pixels that are not black.
void WipeBuffer(Bitmap& buffer) {
  Canvas& canvas = buffer.GetCanvas();
  canvas.SetBrushColor(kBlack);
  canvas.FillRect(buffer.Bounds());
}

void StepFrame(Bitmap& buffer, const Settings& settings, Swarm& swarm, int width, int height) {
  buffer.GetCanvas().SetBrushColor(kBlack);
  if (settings.BugTrails == 0) WipeBuffer(buffer);
  swarm.StepSwarm(buffer.GetCanvas(), width, height);
}

}  // namespace mxq
