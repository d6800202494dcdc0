// The watcher's bus connections.
#include "idle/bus.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <ctime>

namespace mxq {

// Null when the connection cannot be opened. A returned bus may still be in its greeting; Ready
// tells.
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

// A bus that never finished its greeting is closed as it is: flushing would wait for it.
Bus::~Bus() {
  if (Ready()) {
    sd_bus_flush_close_unref(bus_);
  } else {
    sd_bus_close_unref(bus_);
  }
}

// True means that the request was queued, not that the bus daemon has accepted the match.
bool Bus::Match(sd_bus_slot** slot, const char* sender, const char* path, const char* interface, const char* member,
                Handler handler, void* data) {
  return sd_bus_match_signal_async(bus_, slot, sender, path, interface, member, handler, nullptr, data) >= 0;
}

bool Bus::MatchRule(sd_bus_slot** slot, const char* rule, Handler handler, void* data) {
  return sd_bus_add_match_async(bus_, slot, rule, handler, nullptr, data) >= 0;
}

bool Bus::Ready() const { return sd_bus_is_ready(bus_) > 0; }

sd_bus_message* Bus::NewCall(const char* service, const char* path, const char* interface, const char* method) {
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus_, &call, service, path, interface, method) < 0) return nullptr;
  // Without this, a call to a service that is not running could start it.
  sd_bus_message_set_auto_start(call, 0);
  return call;
}

// Takes over the caller's reference to the call, whether or not it was sent. A null call gives
// false, so NewCall's result can be passed on unchecked.
bool Bus::Send(sd_bus_slot** slot, sd_bus_message* call, Handler handler, void* data) {
  const bool sent = call != nullptr && sd_bus_call_async(bus_, slot, call, handler, data, 0) >= 0;
  sd_bus_message_unref(call);
  return sent;
}

int Bus::Fd() const { return sd_bus_get_fd(bus_); }

short Bus::Events() const {
  const int events = sd_bus_get_events(bus_);
  // On an error, or with no events wanted, input is still polled for.
  return static_cast<short>(events > 0 ? events : POLLIN);
}

// The result suits poll: -1 waits without limit, 0 not at all.
int Bus::WaitMilliseconds() const {
  std::uint64_t until = 0;  // CLOCK_MONOTONIC, microseconds; UINT64_MAX: none
  if (sd_bus_get_timeout(bus_, &until) < 0 || until == UINT64_MAX) return -1;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t nowMicroseconds =
      static_cast<std::uint64_t>(now.tv_sec) * 1000000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
  // Rounded up, so that the wait does not end before the deadline: 1500 microseconds left give 2
  // milliseconds.
  return until <= nowMicroseconds ? 0 : static_cast<int>((until - nowMicroseconds + 999) / 1000);
}

// Repeats until nothing is left to do, because messages already read into the bus's queue no
// longer make the descriptor readable. False means that processing failed.
bool Bus::Process() {
  int processed = 0;
  while ((processed = sd_bus_process(bus_, nullptr)) > 0) {
  }
  return processed >= 0;
}

}  // namespace mxq
