// A D-Bus bus as the idle watcher speaks on it: one connection (sd-bus) for everything it serves,
// asks and hears there, polled in the watcher's one loop. The session bus carries the screen-saver
// service, gnome-session's inhibitors, mutter's idle monitor and the desktop's published states;
// the system bus logind's word that the session locks.
#pragma once

#include <memory>

struct sd_bus;

namespace mxq {

class Bus {
 public:
  // Nothing when the session has no bus (or the system none).
  static std::unique_ptr<Bus> OpenSession();
  static std::unique_ptr<Bus> OpenSystem();
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  sd_bus* Get() const { return bus_; }

  // For the loop: the descriptor, the events to poll it for, and how long at most to wait (-1:
  // no limit), milliseconds.
  int Fd() const;
  short Events() const;
  int WaitMilliseconds() const;
  // Handles all that came, each to its handler; false when the bus is lost.
  bool Process();

 private:
  explicit Bus(sd_bus* bus) : bus_(bus) {}

  sd_bus* bus_;
};

}  // namespace mxq
