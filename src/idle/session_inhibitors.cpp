// gnome-session's inhibitors: asked, and their changes heard.
#include "idle/session_inhibitors.h"

#include <systemd/sd-bus.h>

namespace mxq {

namespace {

// Keeps a yes or no from gnome-session at hand: the start and three signal matches lead to Ask,
// whose reply reaches Answered, which updates held_ and may run released_. One question at most is
// in flight; asking_ and askAgain_ fold the changes that come meanwhile into one more. The
// handlers hold the object as a raw pointer, so its slots must go with it.
constexpr const char* kService = "org.gnome.SessionManager";
constexpr const char* kPath = "/org/gnome/SessionManager";
constexpr std::uint32_t kIdle = 8;  // gnome-session's flag for "idle"

SessionInhibitors& Of(void* data) { return *static_cast<SessionInhibitors*>(data); }

}  // namespace

std::unique_ptr<SessionInhibitors> SessionInhibitors::Start(Bus& bus, std::function<void()> released) {
  std::unique_ptr<SessionInhibitors> inhibitors(new SessionInhibitors(bus, std::move(released)));
  // Asked again at each inhibitor added or removed, and when gnome-session comes (or goes).
  const sd_bus_message_handler_t ask = [](sd_bus_message*, void* data, sd_bus_error*) {
    Of(data).Ask();
    return 0;
  };
  const char* members[] = {"InhibitorAdded", "InhibitorRemoved"};
  for (int i = 0; i < 2; ++i) {
    // On a failure the destructor drops the slots taken so far; those still null are accepted by
    // sd_bus_slot_unref.
    if (!bus.Match(&inhibitors->matches_[i], nullptr, kPath, kService, members[i], ask, inhibitors.get())) {
      return nullptr;
    }
  }
  const char* owner =
      "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
      "arg0='org.gnome.SessionManager'";
  if (!bus.MatchRule(&inhibitors->matches_[2], owner, ask, inhibitors.get())) return nullptr;
  inhibitors->Ask();
  return inhibitors;
}

SessionInhibitors::~SessionInhibitors() {
  sd_bus_slot_unref(asked_);
  for (sd_bus_slot* match : matches_) sd_bus_slot_unref(match);
}

void SessionInhibitors::Ask() {
  // Three changes during one question set the same flag, so a single further question follows the
  // answer.
  if (asking_) {
    askAgain_ = true;
    return;
  }
  // No auto-start: a bus without gnome-session gets none started by the asking.
  sd_bus_message* call = bus_.NewCall(kService, kPath, kService, "IsInhibited");
  if (call == nullptr || sd_bus_message_append(call, "u", kIdle) < 0) {
    sd_bus_message_unref(call);
    return;
  }
  sd_bus_slot_unref(asked_);
  asked_ = nullptr;
  // Takes what Send returns: on false no answer is awaited, and the next change may ask again.
  asking_ = bus_.Send(
      &asked_, call,
      [](sd_bus_message* m, void* data, sd_bus_error*) {
        Of(data).Answered(m);
        return 0;
      },
      this);
}

void SessionInhibitors::Answered(sd_bus_message* reply) {
  asking_ = false;
  int held = 0;
  const bool was = held_;
  // An error reply, or one that is no boolean, counts as not held. sd-bus reads a D-Bus boolean
  // into an int, hence the type of held.
  held_ =
      sd_bus_message_is_method_error(reply, nullptr) == 0 && sd_bus_message_read(reply, "b", &held) >= 0 && held != 0;
  if (askAgain_) {
    askAgain_ = false;
    Ask();
  }
  // held_ starts false, so a first answer of "not inhibited" runs nothing.
  if (was && !held_) released_();
}

}  // namespace mxq
