// The two frames of one Wayland surface: wl_shm buffers that each hold a whole picture, kept as
// a FramePair (core/frame_pair.h): the scene draws straight in one while the compositor shows the
// other, and only the areas that changed are brought up to date between them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/frame_pair.h"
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
  // release to Released.
  void Make(wl_shm* shm, int width, int height);
  void Free();
  bool Made() const { return buffers_[0].buffer != nullptr; }

  // The pixels of the frame to draw in now.
  std::span<std::uint32_t> Drawing() const { return pair_.DrawingPixels(); }
  // The buffer of the frame drawn in, to attach; from now on the compositor holds it. The areas
  // drawn in it are stale in the other frame.
  wl_buffer* Hand(std::span<const Rect> drawn) { return buffers_[pair_.Hand(drawn)].buffer; }
  // Whether the frame drawn in is the compositor's.
  bool DrawingHeld() const { return pair_.DrawingHeld(); }
  // Makes the frame to draw in one that the compositor does not hold, brought up to date. False
  // when both are held.
  bool FreeToDraw() { return pair_.FreeToDraw(); }

  // The compositor's release of a buffer.
  void Released(wl_buffer* buffer);

 private:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
  };

  std::array<Buffer, 2> buffers_;
  FramePair pair_;
};

}  // namespace mxq
