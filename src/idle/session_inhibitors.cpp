// gnome-session's inhibitors: asked, and their removal heard.
#include "idle/session_inhibitors.h"

#include <systemd/sd-bus.h>

namespace mxq {

namespace {

// Asks gnome-session afresh each time and keeps no copy of its answer. The removal signal is only
// a prompt: Removed runs the callback without looking whether other inhibitors remain, so whoever
// gets it must ask Held again.
constexpr const char* kService = "org.gnome.SessionManager";
constexpr const char* kPath = "/org/gnome/SessionManager";
constexpr std::uint32_t kIdle = 8;  // gnome-session's flag for "idle"

}  // namespace

std::unique_ptr<SessionInhibitors> SessionInhibitors::Start(Bus& bus, std::function<void()> removed) {
  std::unique_ptr<SessionInhibitors> inhibitors(new SessionInhibitors(bus, std::move(removed)));
  // No sender is given, so the match rests on path, interface and member; the interface has the
  // same name as the service.
  if (sd_bus_match_signal(
          bus.Get(), &inhibitors->match_, nullptr, kPath, kService, "InhibitorRemoved",
          [](sd_bus_message*, void* data, sd_bus_error*) {
            static_cast<SessionInhibitors*>(data)->Removed();
            return 0;
          },
          inhibitors.get()) < 0) {
    return nullptr;
  }
  return inhibitors;
}

SessionInhibitors::~SessionInhibitors() { sd_bus_slot_unref(match_); }

bool SessionInhibitors::Held() {
  sd_bus_message* reply = nullptr;
  int held = 0;
  // No auto-start: a bus without gnome-session gets none started by the asking.
  sd_bus_message* call = nullptr;
  // Nothing was created when this fails, so there is nothing to unref.
  if (sd_bus_message_new_method_call(bus_.Get(), &call, kService, kPath, kService, "IsInhibited") < 0) return false;
  sd_bus_message_set_auto_start(call, 0);
  // The chain stops at the first step that fails, and a failure counts as not held: without an
  // answer, the saver is not kept off.
  const bool asked = sd_bus_message_append(call, "u", kIdle) >= 0 &&
                     sd_bus_call(bus_.Get(), call, 0, nullptr, &reply) >= 0 &&
                     sd_bus_message_read(reply, "b", &held) >= 0;
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  return asked && held != 0;
}

}  // namespace mxq
