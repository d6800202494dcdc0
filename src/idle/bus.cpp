// The watcher's bus connections.
#include "idle/bus.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <ctime>

namespace mxq {

// Fits an sd-bus connection into a poll loop: the loop waits on the descriptor for the given
// events and time, then calls Process. The object owns the connection and flushes it before
// closing.
std::unique_ptr<Bus> Bus::OpenSession() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  return std::unique_ptr<Bus>(new Bus(bus));
}

std::unique_ptr<Bus> Bus::OpenSystem() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  return std::unique_ptr<Bus>(new Bus(bus));
}

Bus::~Bus() { sd_bus_flush_close_unref(bus_); }

int Bus::Fd() const { return sd_bus_get_fd(bus_); }

short Bus::Events() const {
  const int events = sd_bus_get_events(bus_);
  // An error or an empty set still polls for input.
  return static_cast<short>(events > 0 ? events : POLLIN);
}

int Bus::WaitMilliseconds() const {
  std::uint64_t until = 0;  // CLOCK_MONOTONIC, microseconds; UINT64_MAX: none
  if (sd_bus_get_timeout(bus_, &until) < 0 || until == UINT64_MAX) return -1;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t nowMicroseconds =
      static_cast<std::uint64_t>(now.tv_sec) * 1000000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
  // Rounds up, so 1500 microseconds wait 2 ms; rounding down would wake the loop before the
  // deadline.
  return until <= nowMicroseconds ? 0 : static_cast<int>((until - nowMicroseconds + 999) / 1000);
}

bool Bus::Process() {
  int processed = 0;
  // One call handles at most one message, so it repeats until nothing is left queued.
  while ((processed = sd_bus_process(bus_, nullptr)) > 0) {
  }
  return processed >= 0;
}

}  // namespace mxq
