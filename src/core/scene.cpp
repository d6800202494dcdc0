// One saver's picture: restart and tick.
#include "core/scene.h"

namespace mxq {

RandomGenerator::SeedSource StreamSeeds(std::uint64_t stream) {
  // The clock is read when the returned source is called, not here. The multiplier is odd, so
  // modulo 2^64 two different streams never get the same offset.
  return [stream] { return TimeOfDaySeed() + stream * 0x9E3779B97F4A7C15ull; };
}

template <class Picture>
void SceneOf<Picture>::Restart() {
  Wipe();
  random_.Randomize();
  swarm_.ResetScene(picture_.Width(), picture_.Height());
}

template <class Picture>
void SceneOf<Picture>::Tick() {
  // With trails off, the wipe must precede the step: bugs bounce off what the canvas holds.
  if (settings_.BugTrails == 0) Wipe();
  swarm_.StepSwarm(picture_.GetCanvas(), picture_.Width(), picture_.Height());
}

template <class Picture>
void SceneOf<Picture>::Wipe() {
  Canvas& canvas = picture_.GetCanvas();
  canvas.SetBrushColor(kBlack);
  canvas.FillRect(picture_.Bounds());
}

template class SceneOf<Bitmap>;
template class SceneOf<InkMask>;

}  // namespace mxq
