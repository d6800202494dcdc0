// The session bus as the idle watcher speaks on it: one connection (sd-bus) for everything it
// serves, asks and hears there (the screen-saver service, gnome-session's inhibitors, mutter's
// idle monitor), polled in the watcher's one loop.
#pragma once

#include <memory>

struct sd_bus;

namespace mxq {

class SessionBus {
 public:
  // Nothing when the session has no bus.
  static std::unique_ptr<SessionBus> Open();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  sd_bus* Get() const { return bus_; }

  // For the loop: the descriptor, the events to poll it for, and how long at most to wait (-1:
  // no limit), milliseconds.
  int Fd() const;
  short Events() const;
  int WaitMilliseconds() const;
  // Handles all that came, each to its handler; false when the bus is lost.
  bool Process();

 private:
  explicit SessionBus(sd_bus* bus) : bus_(bus) {}

  sd_bus* bus_;
};

}  // namespace mxq
