// How long a GNOME desktop has been idle, told by mutter's idle monitor on the session bus
// (org.gnome.Mutter.IdleMonitor): mutter offers no Wayland idle protocol. An idle watch fires
// once the idle time reaches the threshold, after every stretch of input. Spoken through sd-bus.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "idle/bus.h"
#include "idle/idle_source.h"

struct sd_bus_message;
struct sd_bus_slot;

namespace mxq {

class MutterIdle : public IdleSource {
 public:
  // Nothing when there is no idle monitor on the bus. Its word comes with the bus, which the
  // watcher processes: it has no descriptor of its own (-1), and only reads what the bus handed it.
  static std::unique_ptr<MutterIdle> Start(Bus& bus, std::chrono::seconds threshold);
  ~MutterIdle() override;
  MutterIdle(const MutterIdle&) = delete;
  MutterIdle& operator=(const MutterIdle&) = delete;

  int Fd() const override { return -1; }
  bool Crossed() override;
  bool IdleNow() override;
  [[noreturn]] void BusLost() override;

  // What the signal's handler calls; not for the program's own use.
  void Fired(sd_bus_message* signal);

 private:
  MutterIdle(Bus& bus, std::chrono::milliseconds threshold) : bus_(bus), threshold_(threshold) {}

  Bus& bus_;
  std::chrono::milliseconds threshold_;
  sd_bus_slot* match_ = nullptr;
  std::uint32_t watch_ = 0;
  bool crossed_ = false;
};

}  // namespace mxq
