// The frames of one Wayland surface: wl_shm buffers that each hold a whole picture, kept as a
// FramePair (core/frame_pair.h): the scene draws straight in one while the compositor shows the
// other, and only the areas that changed are brought up to date between them. The second is
// made only when the compositor still holds the first when the scene would draw again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/frame_pair.h"
#include "core/rect.h"
#include "wayland/shm_memory.h"

struct wl_buffer;
struct wl_shm;

namespace mxq {

class ShmFrames {
 public:
  ShmFrames() = default;
  ShmFrames(const ShmFrames&) = delete;
  ShmFrames& operator=(const ShmFrames&) = delete;
  ~ShmFrames() { Free(); }

  // The first frame anew at width x height pixels (XRGB8888). Throws Exception "Out of system
  // resources" when the memory cannot be had; there are then none. The buffers tell their
  // release to Released.
  void Make(wl_shm* shm, int width, int height);
  void Free();

  // The pixels of the frame to draw in now.
  std::span<std::uint32_t> Drawing() const { return pair_.DrawingPixels(); }
  // The buffer of the frame drawn in, to attach; from now on the compositor holds it. The areas
  // drawn in it are stale in the other frame.
  wl_buffer* Hand(std::span<const Rect> drawn) { return buffers_[pair_.Hand(drawn)].buffer; }
  // Whether the frame drawn in is the compositor's.
  bool DrawingHeld() const { return pair_.DrawingHeld(); }
  // Makes the frame to draw in one that the compositor does not hold, brought up to date, the
  // second made when it is needed. False when both are held (or the second cannot be had).
  bool FreeToDraw();
  // How many frames there are.
  int Frames() const { return (buffers_[0].buffer != nullptr) + (buffers_[1].buffer != nullptr); }

  // The compositor's release of a buffer.
  void Released(wl_buffer* buffer);

 private:
  struct Buffer {
    ShmMemory memory;
    wl_buffer* buffer = nullptr;
  };

  // Makes buffers_[index] at the size of the frames; false when the memory cannot be had.
  bool MakeBuffer(std::size_t index);

  wl_shm* shm_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::array<Buffer, 2> buffers_;
  FramePair pair_;
};

}  // namespace mxq
