// The two frames: shared memory and buffers made, released and freed.
#include "wayland/shm_frames.h"

#include <wayland-client.h>

#include "core/errors.h"

namespace mxq {

namespace {

const wl_buffer_listener kBuffer = {
    [](void* data, wl_buffer* buffer) { static_cast<ShmFrames*>(data)->Released(buffer); }};

}  // namespace

void ShmFrames::Make(wl_shm* shm, int width, int height) {
  // Lets go of the old buffers and pair first, so a failure below leaves none of the previous size
  // behind.
  Free();
  shm_ = shm;
  width_ = width;
  height_ = height;
  if (!MakeBuffer(0)) throw Exception("Out of system resources");
  pair_.Reset(width, height, buffers_[0].memory.Pixels());
}

bool ShmFrames::FreeToDraw() {
  // The second buffer is made only once the pair asks for it; until then one frame's memory is
  // enough.
  if (pair_.NeedsSecond()) {
    if (!MakeBuffer(1)) return false;  // drawn in the first again once it is let go
    pair_.GiveSecond(buffers_[1].memory.Pixels());
  }
  return pair_.FreeToDraw();
}

bool ShmFrames::MakeBuffer(std::size_t index) {
  Buffer& frame = buffers_[index];
  // Four bytes a pixel, widened before multiplying so the product isn't computed in int: 1920 x
  // 1080 takes 8,294,400 bytes.
  const std::size_t bytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4;
  if (!frame.memory.Make(shm_, bytes)) return false;
  frame.buffer = frame.memory.MakeBuffer(width_, height_, &kBuffer, this);
  return true;
}

void ShmFrames::Free() {
  for (Buffer& frame : buffers_) {
    if (frame.buffer != nullptr) wl_buffer_destroy(frame.buffer);
    frame.buffer = nullptr;
    frame.memory.Free();
  }
  // The old pair was given pointers into the memory just freed.
  pair_ = FramePair{};
}

void ShmFrames::Released(wl_buffer* buffer) {
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    // Slot i here is frame i of the pair; an unknown buffer changes nothing.
    if (buffers_[i].buffer == buffer) pair_.Released(i);
  }
}

}  // namespace mxq
