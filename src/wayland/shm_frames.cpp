// The two frames: shared memory and buffers made, released and freed.
#include "wayland/shm_frames.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "core/errors.h"

namespace mxq {

namespace {

// Backs a surface's pixels with memory files that this process maps and the compositor reads as
// wl_buffers, while a FramePair decides which of the two is drawn in. Make builds the first,
// FreeToDraw adds the second when the pair needs it, and the compositor's release is matched to an
// index for the pair. The listener keeps this object's address, so the object must stay in place
// while its buffers live.
const wl_buffer_listener kBuffer = {
    [](void* data, wl_buffer* buffer) { static_cast<ShmFrames*>(data)->Released(buffer); }};

}  // namespace

void ShmFrames::Make(wl_shm* shm, int width, int height) {
  Free();
  shm_ = shm;
  width_ = width;
  height_ = height;
  if (!MakeBuffer(0)) throw Exception("Out of system resources");
  // The pair counts pixels, not bytes: 4 bytes make one XRGB8888 pixel.
  pair_.Reset(width, height, {buffers_[0].pixels, buffers_[0].bytes / 4});
}

bool ShmFrames::FreeToDraw() {
  if (pair_.NeedsSecond()) {
    if (!MakeBuffer(1)) return false;  // drawn in the first again once it is let go
    pair_.GiveSecond({buffers_[1].pixels, buffers_[1].bytes / 4});
  }
  return pair_.FreeToDraw();
}

bool ShmFrames::MakeBuffer(std::size_t index) {
  Buffer& frame = buffers_[index];
  // Rows lie without padding: 1920 x 1080 gives a stride of 7680 and 8294400 bytes.
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  frame.bytes = stride * static_cast<std::size_t>(height_);
  const int fd = ::memfd_create("mxq-frame", MFD_CLOEXEC);
  void* memory = MAP_FAILED;
  if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(frame.bytes)) == 0) {
    memory = ::mmap(nullptr, frame.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (memory == MAP_FAILED) {
    if (fd >= 0) ::close(fd);
    // The size was already set, so the whole entry is cleared and Made, Frames and Free see no
    // frame here.
    frame = Buffer{};
    return false;
  }
  frame.pixels = static_cast<std::uint32_t*>(memory);
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(frame.bytes));
  frame.buffer =
      wl_shm_pool_create_buffer(pool, 0, width_, height_, static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
  wl_buffer_add_listener(frame.buffer, &kBuffer, this);
  // The buffer keeps the pool's memory alive, and the mapping outlives the descriptor, so both can
  // go now.
  wl_shm_pool_destroy(pool);
  ::close(fd);
  return true;
}

void ShmFrames::Free() {
  for (Buffer& frame : buffers_) {
    if (frame.buffer != nullptr) wl_buffer_destroy(frame.buffer);
    if (frame.pixels != nullptr) ::munmap(frame.pixels, frame.bytes);
    frame = Buffer{};
  }
  // The old pair still refers to the pixels just unmapped.
  pair_ = FramePair{};
}

void ShmFrames::Released(wl_buffer* buffer) {
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    if (buffers_[i].buffer == buffer) pair_.Released(i);
  }
}

}  // namespace mxq
