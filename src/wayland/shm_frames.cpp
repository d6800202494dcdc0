// The two frames: shared memory made, handed over, brought up to date and freed.
#include "wayland/shm_frames.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

#include "core/errors.h"

namespace mxq {

namespace {

const wl_buffer_listener kBuffer = {[](void* data, wl_buffer* buffer) { static_cast<ShmFrames*>(data)->Released(buffer); }};

}  // namespace

void ShmFrames::Make(wl_shm* shm, int width, int height) {
  Free();
  width_ = width;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (Frame& frame : frames_) {
    frame.bytes = stride * static_cast<std::size_t>(height);
    const int fd = ::memfd_create("mxq-frame", MFD_CLOEXEC);
    void* memory = MAP_FAILED;
    if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(frame.bytes)) == 0) {
      memory = ::mmap(nullptr, frame.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (memory == MAP_FAILED) {
      if (fd >= 0) ::close(fd);
      Free();
      throw Exception("Out of system resources");
    }
    frame.pixels = static_cast<std::uint32_t*>(memory);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(frame.bytes));
    frame.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride),
                                             WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(frame.buffer, &kBuffer, this);
    wl_shm_pool_destroy(pool);
    ::close(fd);
  }
  drawing_ = 0;
  frames_[1].stale.Add({0, 0, width, height});
}

void ShmFrames::Free() {
  for (Frame& frame : frames_) {
    if (frame.buffer != nullptr) wl_buffer_destroy(frame.buffer);
    if (frame.pixels != nullptr) ::munmap(frame.pixels, frame.bytes);
    frame = Frame{};
  }
  drawing_ = 0;
}

wl_buffer* ShmFrames::Hand(std::span<const Rect> drawn) {
  Frame& shown = frames_[drawing_];
  for (const Rect& area : drawn) frames_[1 - drawing_].stale.Add(area);
  shown.held = true;
  return shown.buffer;
}

bool ShmFrames::FreeToDraw() {
  if (!frames_[drawing_].held) return true;
  Frame& next = frames_[1 - drawing_];
  if (next.held) return false;
  const Frame& newest = frames_[drawing_];
  for (const Rect& area : next.stale.Rects()) {
    for (int row = area.top; row < area.bottom; ++row) {
      const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + area.left;
      std::memcpy(next.pixels + at, newest.pixels + at, static_cast<std::size_t>(area.right - area.left) * 4);
    }
  }
  next.stale.Clear();
  drawing_ = 1 - drawing_;
  return true;
}

void ShmFrames::Released(wl_buffer* buffer) {
  for (Frame& frame : frames_) {
    if (frame.buffer == buffer) frame.held = false;
  }
}

}  // namespace mxq
