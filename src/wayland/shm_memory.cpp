// Shared memory: made, mapped, offered and freed.
#include "wayland/shm_memory.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace mxq {

// The old pool and mapping go first, so a failure below leaves nothing rather than the former
// memory.
bool ShmMemory::Make(wl_shm* shm, std::size_t bytes) {
  Free();
  const int fd = ::memfd_create("mxq-frame", MFD_CLOEXEC);
  void* memory = MAP_FAILED;
  if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
    memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  // memory is still MAP_FAILED whichever of the three calls failed; only the descriptor is then
  // left to close.
  if (memory == MAP_FAILED) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  pixels_ = static_cast<std::uint32_t*>(memory);
  bytes_ = bytes;
  // libwayland duplicates the descriptor for the request, and the mapping outlives it, so ours can
  // be closed at once.
  pool_ = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  ::close(fd);
  return true;
}

void ShmMemory::Free() {
  if (pool_ != nullptr) wl_shm_pool_destroy(pool_);
  if (pixels_ != nullptr) ::munmap(pixels_, bytes_);
  pool_ = nullptr;
  pixels_ = nullptr;
  bytes_ = 0;
}

wl_buffer* ShmMemory::MakeBuffer(int width, int height, const wl_buffer_listener* listener, void* data) const {
  // Rows are packed: 1920 pixels give a stride of 7680 bytes.
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool_, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_buffer_add_listener(buffer, listener, data);
  return buffer;
}

}  // namespace mxq
