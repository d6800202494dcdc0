// PowerDevil's HasInhibit, asked once, then followed by its signal.
#include "idle/power_inhibitions.h"

#include <systemd/sd-bus.h>

namespace mxq {

namespace {

// Keeps a local copy of one yes-or-no state that another service publishes, so that reading it
// costs no bus traffic. Start matches the change signal, then asks the state once with a blocking
// call. From then on Changed overwrites held_ as the bus is processed, and runs released_ when the
// state falls.
constexpr const char* kService = "org.freedesktop.PowerManagement";
constexpr const char* kPath = "/org/freedesktop/PowerManagement/Inhibit";
constexpr const char* kInterface = "org.freedesktop.PowerManagement.Inhibit";

}  // namespace

std::unique_ptr<PowerInhibitions> PowerInhibitions::Start(SessionBus& bus, std::function<void()> released) {
  std::unique_ptr<PowerInhibitions> inhibitions(new PowerInhibitions(std::move(released)));
  // Matched before the question, or a change between the answer and the match would be missed. The
  // handler gets the object's bare address, which stays the same when the unique_ptr is handed on.
  if (sd_bus_match_signal(bus.Get(), &inhibitions->match_, kService, kPath, kInterface, "HasInhibitChanged",
                          [](sd_bus_message* m, void* data, sd_bus_error*) {
                            static_cast<PowerInhibitions*>(data)->Changed(m);
                            return 0;
                          },
                          inhibitions.get()) < 0) {
    return nullptr;
  }
  // No auto-start: asking starts no power manager that is not running.
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  int held = 0;
  if (sd_bus_message_new_method_call(bus.Get(), &call, kService, kPath, kInterface, "HasInhibit") >= 0) {
    sd_bus_message_set_auto_start(call, 0);
    // A failed call or an unreadable answer leaves held_ false, and Start still succeeds: a
    // service that comes up later is heard through the signal.
    if (sd_bus_call(bus.Get(), call, 0, nullptr, &reply) >= 0 && sd_bus_message_read(reply, "b", &held) >= 0) {
      inhibitions->held_ = held != 0;
    }
  }
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  return inhibitions;
}

PowerInhibitions::~PowerInhibitions() { sd_bus_slot_unref(match_); }

void PowerInhibitions::Changed(sd_bus_message* signal) {
  int held = 0;
  if (sd_bus_message_read(signal, "b", &held) < 0) return;
  const bool was = held_;
  held_ = held != 0;
  // Only the step from held to free counts: true, false, false runs released_ once.
  if (was && !held_) released_();
}

}  // namespace mxq
