// The two frames of one Wayland surface: wl_shm buffers that each hold a whole picture. The
// scene draws straight in one while the compositor shows the other, so the picture exists twice
// and is never copied whole: before the scene draws in a frame, only the areas that changed
// since that frame was last drawn are brought up to date from the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/rect.h"

struct wl_buffer;
struct wl_shm;

namespace mxq {

class ShmFrames {
 public:
  ShmFrames() = default;
  ShmFrames(const ShmFrames&) = delete;
  ShmFrames& operator=(const ShmFrames&) = delete;
  ~ShmFrames() { Free(); }

  // Both frames anew at width x height pixels (XRGB8888). Throws Exception "Out of system
  // resources" when the memory cannot be had; there are then none. The buffers tell their
  // release to listenerData's Released.
  void Make(wl_shm* shm, int width, int height);
  void Free();
  bool Made() const { return frames_[0].buffer != nullptr; }

  // The pixels of the frame to draw in now.
  std::span<std::uint32_t> Drawing() const { return {frames_[drawing_].pixels, frames_[drawing_].bytes / 4}; }
  // The buffer of the frame drawn in, to attach; from now on the compositor holds it. The areas
  // drawn in it are stale in the other frame.
  wl_buffer* Hand(std::span<const Rect> drawn);
  // Whether the frame drawn in is the compositor's.
  bool DrawingHeld() const { return frames_[drawing_].held; }

  // Makes the frame to draw in one that the compositor does not hold, brought up to date: the
  // other one, when the one drawn in is held. False when both are held.
  bool FreeToDraw();

  // The compositor's release of a buffer.
  void Released(wl_buffer* buffer);

 private:
  struct Frame {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    bool held = false;  // by the compositor
    RectSet<32> stale;  // where it differs from the newest picture
  };

  std::array<Frame, 2> frames_;
  std::size_t drawing_ = 0;
  int width_ = 0;
};

}  // namespace mxq
