// mutter's idle monitor: one idle watch, its signal, and the idle time asked.
#include "idle/mutter_idle.h"

#include <systemd/sd-bus.h>

#include "system/exit_codes.h"
#include "system/messages.h"

namespace mxq {

namespace {

// Latches mutter's idle signal and asks the idle time on demand. Start adds the signal's match and
// registers one watch. As the bus is processed, Fired sets crossed_, and Crossed hands that over
// and clears it. IdleNow leaves the flag alone: it puts its own question and compares the answer
// with the threshold.
constexpr const char* kService = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";

}  // namespace

std::unique_ptr<MutterIdle> MutterIdle::Start(Bus& bus, std::chrono::seconds threshold) {
  std::unique_ptr<MutterIdle> idle(new MutterIdle(bus, threshold));
  // The signal's match first, so that no firing is missed.
  if (sd_bus_match_signal(
          bus.Get(), &idle->match_, kService, kPath, kInterface, "WatchFired",
          [](sd_bus_message* m, void* data, sd_bus_error*) {
            static_cast<MutterIdle*>(data)->Fired(m);
            return 0;
          },
          idle.get()) < 0) {
    return nullptr;
  }
  sd_bus_message* reply = nullptr;
  // The constructor turned the seconds into milliseconds: a threshold of 300 s is sent as 300000,
  // as the 64-bit value that "t" takes.
  const auto milliseconds = static_cast<std::uint64_t>(idle->threshold_.count());
  if (sd_bus_call_method(bus.Get(), kService, kPath, kInterface, "AddIdleWatch", nullptr, &reply, "t", milliseconds) <
      0) {
    return nullptr;  // no idle monitor
  }
  const int read = sd_bus_message_read(reply, "u", &idle->watch_);
  sd_bus_message_unref(reply);
  if (read < 0) return nullptr;
  return idle;
}

void MutterIdle::BusLost() {
  EndWithOneLine("lost the session bus, which tells the desktop's idle time", kExitFailure);
}

// mutter drops the watch with the bus's connection, which goes after this.
MutterIdle::~MutterIdle() { sd_bus_slot_unref(match_); }

bool MutterIdle::Crossed() {
  // Taken and cleared together, so firings between two calls count as one.
  const bool crossed = crossed_;
  crossed_ = false;
  return crossed;
}

bool MutterIdle::IdleNow() {
  sd_bus_message* reply = nullptr;
  std::uint64_t idle = 0;
  // A failed question counts as not idle.
  if (sd_bus_call_method(bus_.Get(), kService, kPath, kInterface, "GetIdletime", nullptr, &reply, "") < 0) return false;
  const int read = sd_bus_message_read(reply, "t", &idle);
  sd_bus_message_unref(reply);
  return read >= 0 && idle >= static_cast<std::uint64_t>(threshold_.count());
}

void MutterIdle::Fired(sd_bus_message* signal) {
  std::uint32_t watch = 0;
  // The match hears WatchFired whatever its number, so only the one that AddIdleWatch returned
  // counts.
  if (sd_bus_message_read(signal, "u", &watch) >= 0 && watch == watch_) crossed_ = true;
}

}  // namespace mxq
