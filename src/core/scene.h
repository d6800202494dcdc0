// One saver's picture: the raster Buffer (a Bitmap, or an InkMask where the display server keeps
// the pixels), the swarm that draws in it and the generator behind the swarm. Every host has one
// scene per surface it draws on (the saver window per monitor, the hosted saver's window, each
// Wayland output), and so do the render tool and the benchmark:
//
//   Reset(width, height, ...)   when the surface comes or changes size: black, reseeded, a new
//                               scene
//   Restart()                   a repaint: black, reseeded, a new scene
//   Tick() every kTickPeriod    the wipe unless trails are on, one step of the swarm
//
// after each of which the host shows what the picture records: a bitmap's changed areas, an ink
// mask's paintings.
#pragma once

#include <chrono>
#include <cstdint>
#include <utility>

#include "core/bitmap.h"
#include "core/ink_mask.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/swarm.h"

namespace mxq {

inline constexpr std::chrono::milliseconds kTickPeriod{10};

// Seeds for the scene of the given stream: the clock, and a stream of its own for each scene of
// a run, so that two swarms started in the same nanosecond still differ.
RandomGenerator::SeedSource StreamSeeds(std::uint64_t stream);

template <class Picture>  // Bitmap or InkMask
class SceneOf {
 public:
  // The settings are read afresh on every tick; the picture is made of the arguments that follow.
  template <class... PictureArguments>
  SceneOf(const Settings& settings, RandomGenerator::SeedSource seeds, PictureArguments&&... arguments)
      : settings_(settings),
        random_(std::move(seeds)),
        swarm_(settings, random_),
        picture_(std::forward<PictureArguments>(arguments)...) {}
  SceneOf(const SceneOf&) = delete;
  SceneOf& operator=(const SceneOf&) = delete;

  // A new picture of width x height pixels, white: the picture's SetSize, which may throw
  // Exception "Out of system resources" (it then has no pixels).
  template <class... Memory>
  void Make(int width, int height, Memory&&... memory) {
    picture_.SetSize(width, height, std::forward<Memory>(memory)...);
  }
  // The picture anew: black (only what was drawn since the last wipe is painted so), the
  // generator reseeded, the swarm placed.
  void Restart();
  // Both: what a host does when its surface comes or changes size.
  template <class... Memory>
  void Reset(int width, int height, Memory&&... memory) {
    Make(width, height, std::forward<Memory>(memory)...);
    Restart();
  }
  // Lets go of the pixels, before the memory they lie in goes.
  void Release() { picture_.SetSize(0, 0); }

  // One tick on a screen of the picture's size.
  void Tick();

  Picture& GetPicture() { return picture_; }
  const Picture& GetPicture() const { return picture_; }
  Swarm& GetSwarm() { return swarm_; }

 private:
  // Fills the whole picture black; only what was drawn since its last wipe is painted.
  void Wipe();

  const Settings& settings_;
  RandomGenerator random_;
  Swarm swarm_;
  Picture picture_;
};

using Scene = SceneOf<Bitmap>;
using MaskScene = SceneOf<InkMask>;

extern template class SceneOf<Bitmap>;
extern template class SceneOf<InkMask>;

}  // namespace mxq
