// Memory shared with the compositor for wl_shm buffers: an anonymous file mapped here and
// offered to the compositor as a pool, in which buffers of any size that fits are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct wl_buffer;
struct wl_buffer_listener;
struct wl_shm;
struct wl_shm_pool;

namespace mxq {

class ShmMemory {
 public:
  ShmMemory() = default;
  ShmMemory(const ShmMemory&) = delete;
  ShmMemory& operator=(const ShmMemory&) = delete;
  ~ShmMemory() { Free(); }

  // This many bytes anew, the buffers made in the old ones gone or the compositor's alone. False
  // when they cannot be had: there are then none.
  bool Make(wl_shm* shm, std::size_t bytes);
  void Free();

  std::span<std::uint32_t> Pixels() const { return {pixels_, bytes_ / 4}; }
  std::size_t Bytes() const { return bytes_; }
  // A buffer of width x height XRGB8888 pixels from the start of the memory (which holds them),
  // whose release the listener hears with `data`.
  wl_buffer* MakeBuffer(int width, int height, const wl_buffer_listener* listener, void* data) const;

 private:
  wl_shm_pool* pool_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace mxq
