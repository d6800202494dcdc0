// One saver's picture: the bitmap Buffer, the swarm that draws in it and the generator behind
// the swarm. Every host has one scene per surface it draws on (the saver window per monitor, the
// hosted saver's window, each Wayland output), and so do the render tool and the benchmark:
//
//   Reset(width, height, pixels)   when the surface comes or changes size: black, reseeded, a
//                                  new scene, everything changed
//   Restart()                      a repaint: black, reseeded, a new scene, what was drawn changed
//   Tick() every kTickPeriod       the wipe unless trails are on, one step of the swarm
//   Changed(), ClearChanged()      what the host shows on its surface after each
//
// A host says only where the pixels live (its shared image or buffers, or the scene's own) and
// how the changed areas reach the screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "core/bitmap.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/swarm.h"

namespace mxq {

class Scene {
 public:
  static constexpr std::chrono::milliseconds kTickPeriod{10};

  // Seeds for the scene of the given stream: the clock, and a stream of its own for each scene
  // of a run, so that two swarms started in the same nanosecond still differ.
  static RandomGenerator::SeedSource StreamSeeds(std::uint64_t stream);

  // The settings are read afresh on every tick.
  Scene(const Settings& settings, RandomGenerator::SeedSource seeds);
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // A new bitmap of width x height pixels, white, in the memory given (width * height words,
  // which must outlive the scene's use of it) or in memory of its own when none is given. Throws
  // Exception "Out of system resources" when its own cannot be had; it then has no pixels.
  void MakeBitmap(int width, int height, std::span<std::uint32_t> pixels = {});
  // The picture anew: black, the generator reseeded, the swarm placed. Changed: what was drawn
  // since the last wipe and what had changed but was not yet shown, so that a surface that shows
  // the changed areas black (or shows them) shows the bitmap.
  void Restart();
  // Both: what a host does when its surface comes or changes size.
  void Reset(int width, int height, std::span<std::uint32_t> pixels = {});
  // Lets go of the pixels, before the memory they lie in goes.
  void Release() { bitmap_.SetSize(0, 0); }

  // One tick on a screen of the bitmap's size.
  void Tick();

  Bitmap& GetBitmap() { return bitmap_; }
  const Bitmap& GetBitmap() const { return bitmap_; }
  Swarm& GetSwarm() { return swarm_; }
  std::span<const Rect> Changed() const { return bitmap_.Changed(); }
  void ClearChanged() { bitmap_.ClearChanged(); }

 private:
  // Fills the whole bitmap black; the bitmap wipes only what was drawn since its last wipe.
  void Wipe();

  const Settings& settings_;
  RandomGenerator random_;
  Swarm swarm_;
  Bitmap bitmap_;
};

}  // namespace mxq
