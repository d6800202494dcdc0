// A D-Bus bus as the idle watcher speaks on it: one connection (sd-bus) for everything it serves,
// asks and hears there, polled in the watcher's one loop. The session bus carries the screen-saver
// service, gnome-session's inhibitors, mutter's idle monitor and the desktop's published states;
// the system bus logind's word that the session locks.
//
// Nothing waits for the bus: every match is added, every name asked for and every question put
// without waiting, and each answer is taken by its handler as the loop processes the bus. A bus
// that accepts and never answers costs a hold heard late, never the saver.
#pragma once

#include <systemd/sd-bus.h>

#include <memory>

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

  // What an answer, a signal or a match's reply is handed to, as sd-bus calls it.
  using Handler = sd_bus_message_handler_t;
  // The signal's match, added without waiting for the bus; false when it cannot be sent.
  bool Match(sd_bus_slot** slot, const char* sender, const char* path, const char* interface, const char* member,
             Handler handler, void* data);
  // The same for a match rule of the bus's own syntax (arg0=..., say).
  bool MatchRule(sd_bus_slot** slot, const char* rule, Handler handler, void* data);
  // Whether the bus has answered its greeting: it serves.
  bool Ready() const;
  // A method call to fill with its arguments, starting no service that is not running; nullptr
  // when none can be made.
  sd_bus_message* NewCall(const char* service, const char* path, const char* interface, const char* method);
  // Sends the call (and lets go of it) without waiting: its answer or its error goes to the
  // handler. False when it cannot be sent.
  bool Send(sd_bus_slot** slot, sd_bus_message* call, Handler handler, void* data);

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
