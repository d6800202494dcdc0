// The bug swarm: up to kMaxBugs bugs, each a pen of its own colour that crawls one short line a tick
// toward a target that wanders on its own, and bounces off whatever is drawn.
//
// Positions, steps and the target are 16-bit signed and wrap; nothing is clamped to the screen.
#pragma once

#include <array>
#include <cstdint>

#include "core/random.h"
#include "core/raster.h"
#include "core/settings.h"

namespace mxq {

class Swarm {
 public:
  // The swarm reads the settings afresh on every call and draws from the generator.
  Swarm(const Settings& settings, RandomGenerator& random) : settings_(settings), random_(random) {}

  // Places and colours the live bugs, re-seeds the generator and places the target, on a
  // screen of width x height pixels.
  void ResetScene(int width, int height);

  // Moves the target when its hold has run out, then moves every live bug once, drawing on the
  // canvas and reading back from it: a step that ends on a pixel that is not black bounces.
  void StepSwarm(Canvas& canvas, int width, int height);

  // Index 0 is the first bug. Entries beyond the live count keep what they held.
  std::array<Point16, kMaxBugs> BugPos{};
  std::array<Colour, kMaxBugs> BugColor{};
  Point16 Target{};
  std::int32_t TargetTicks = 0;  // ticks since the target last moved
  std::int32_t TargetHold = 0;   // ticks for which the target stays put

 private:
  // How many table entries are live: NumBugs, within 0 and kMaxBugs.
  int LiveBugs() const;
  void WanderTarget(int width, int height);

  const Settings& settings_;
  RandomGenerator& random_;
};

}  // namespace mxq
