// The shields' ActiveChanged signals, and their state asked once at the start.
#include "idle/desktop_shield.h"

#include <systemd/sd-bus.h>

namespace mxq {

namespace {

// Follows up to two screen shields by subscribing to their ActiveChanged signals and then asking
// each for its state once. Later signals arrive while the bus is processed and update the stored
// states. The raised callback runs only when a signal takes the state from no shield up to one up;
// a shield found up at the start shows in Up() alone.
struct Shield {
  const char* service;
  const char* path;
  const char* interface;
};
constexpr Shield kGnome{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"};
constexpr Shield kOther{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"};

// GetActive, without starting a service that is not there.
bool AskActive(SessionBus& bus, const Shield& shield) {
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  // sd-bus stores a D-Bus boolean in an int, so a bool would be too small here.
  int active = 0;
  if (sd_bus_message_new_method_call(bus.Get(), &call, shield.service, shield.path, shield.interface, "GetActive") < 0) {
    return false;
  }
  sd_bus_message_set_auto_start(call, 0);
  // Blocks until the reply or sd-bus's default timeout (the 0); any failure counts as not active.
  const bool asked = sd_bus_call(bus.Get(), call, 0, nullptr, &reply) >= 0 && sd_bus_message_read(reply, "b", &active) >= 0;
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  return asked && active != 0;
}

}  // namespace

std::unique_ptr<DesktopShield> DesktopShield::Start(SessionBus& bus, bool foreignOwner, std::function<void()> raised) {
  // The handlers get this object's address, so it stays in one place on the heap.
  std::unique_ptr<DesktopShield> shield(new DesktopShield(std::move(raised)));
  const auto gnome = [](sd_bus_message* m, void* data, sd_bus_error*) {
    static_cast<DesktopShield*>(data)->Changed(m, true);
    return 0;
  };
  const auto other = [](sd_bus_message* m, void* data, sd_bus_error*) {
    static_cast<DesktopShield*>(data)->Changed(m, false);
    return 0;
  };
  // Subscribing comes before asking, so a change between the two is not missed.
  if (sd_bus_match_signal(bus.Get(), &shield->matches_[0], kGnome.service, kGnome.path, kGnome.interface,
                          "ActiveChanged", gnome, shield.get()) < 0) {
    return nullptr;
  }
  if (foreignOwner && sd_bus_match_signal(bus.Get(), &shield->matches_[1], kOther.service, kOther.path,
                                          kOther.interface, "ActiveChanged", other, shield.get()) < 0) {
    return nullptr;
  }
  shield->gnome_ = AskActive(bus, kGnome);
  shield->other_ = foreignOwner && AskActive(bus, kOther);
  return shield;
}

DesktopShield::~DesktopShield() {
  // Dropping the slots ends the matches, so no handler runs on a destroyed object; an unused slot
  // is null, which sd-bus accepts.
  for (sd_bus_slot* match : matches_) sd_bus_slot_unref(match);
}

void DesktopShield::Changed(sd_bus_message* signal, bool gnome) {
  int active = 0;
  if (sd_bus_message_read(signal, "b", &active) < 0) return;
  const bool wasUp = Up();
  (gnome ? gnome_ : other_) = active != 0;
  // If one shield is already up, a second one coming up does not call raised_ again.
  if (!wasUp && Up()) raised_();
}

}  // namespace mxq
