// A picture in whole frames: the scene's bitmap draws straight in the frame that the compositor
// does not hold (wayland/shm_frames.h), and what changed is damaged.
#pragma once

#include "core/random.h"
#include "core/scene.h"
#include "core/settings.h"
#include "wayland/output_picture.h"
#include "wayland/shm_frames.h"

struct wl_shm;

namespace mxq {

class FramesPicture final : public OutputPicture {
 public:
  FramesPicture(wl_shm* shm, const Settings& settings, RandomGenerator::SeedSource seeds)
      : shm_(shm), scene_(settings, std::move(seeds)) {}
  ~FramesPicture() override { Release(); }
  FramesPicture(const FramesPicture&) = delete;
  FramesPicture& operator=(const FramesPicture&) = delete;

  void Make(int width, int height, int scale, bool restart) override;
  void Release() override;
  const Raster& GetRaster() const override { return scene_.GetPicture(); }
  bool Tick() override;
  bool Show(wl_surface* surface) override;
  void Rescale(int /*scale*/) override { scene_.GetPicture().MarkAllChanged(); }

 private:
  wl_shm* shm_;
  Scene scene_;
  ShmFrames frames_;
};

}  // namespace mxq
