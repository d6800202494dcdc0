// What an output's surface shows, and how: a scene and the buffers it reaches the compositor in.
//   FramesPicture  whole frames the scene draws in (wayland/frames_picture.h): for trails, which
//                  may fill the screen, for ink spread over much of it, and for a fractional
//                  scale, where only a viewport over the whole surface lays physical pixels one
//                  to one
//   InkPicture     a small black buffer stretched over the surface and the ink in small buffers
//                  laid over it (wayland/ink_picture.h): a black screen with a little ink costs
//                  what the ink covers
// The output owns the surface, its role and its frame callbacks, and commits what a picture shows.
#pragma once

#include "core/raster.h"

struct wl_surface;

namespace mxq {

class OutputPicture {
 public:
  virtual ~OutputPicture() = default;

  // A picture anew of width x height physical pixels, `scale` of them to a logical pixel each
  // way: black with a new swarm (`restart`), or white without one (behind the dialog). Throws
  // Exception "Out of system resources" when the memory cannot be had; it then has no pixels.
  virtual void Make(int width, int height, int scale, bool restart) = 0;
  // Lets go of the pixels and the buffers: no pixels.
  virtual void Release() = 0;
  // The scene's raster, which has the picture's size.
  virtual const Raster& GetRaster() const = 0;
  bool HasPixels() const { return GetRaster().HasPixels(); }
  int Width() const { return GetRaster().Width(); }
  int Height() const { return GetRaster().Height(); }

  // One tick of the scene, when a buffer is free to draw in; false when it rests.
  virtual bool Tick() = 0;
  // Attaches what changed since it was last shown to the surface, with damage for it, to be
  // committed by the caller; false when there is nothing new, or no buffer to show it in. Throws
  // Exception "Out of system resources" when a buffer cannot be had.
  virtual bool Show(wl_surface* surface) = 0;
  // The same pixels shown whole at the next Show, at a new scale.
  virtual void Rescale(int scale) = 0;
  // Whether whole frames would cost less from now on: the ink covers much of the picture.
  virtual bool Outgrown() const { return false; }
};

}  // namespace mxq
