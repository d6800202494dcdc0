// The screen-saver service: the name, the two methods, and the holders' connections.
#include "idle/screensaver_service.h"

#include <malloc.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>

namespace mxq {

namespace {

// Serves the two methods on the bus and keeps the holds in step with their holders' lives. Start
// exports the objects and asks for the name; the answer comes later, to a handler that sets owned_
// or runs refused_. Inhibit adds to holds_, while UnInhibit and OwnerChanged take from it and call
// Went, which acts once no hold stands. The match on NameOwnerChanged is shared by all holders:
// added for the first, dropped by Went.
constexpr const char* kName = "org.freedesktop.ScreenSaver";

ScreenSaverService& Of(void* data) { return *static_cast<ScreenSaverService*>(data); }

// sd-bus keeps a pointer to this table, so it must outlive the service. A negative return from a
// handler is answered as an error.
const sd_bus_vtable kMethods[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD(
        "Inhibit", "ss", "u", [](sd_bus_message* m, void* data, sd_bus_error*) { return Of(data).Inhibit(m); },
        SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD(
        "UnInhibit", "u", "", [](sd_bus_message* m, void* data, sd_bus_error*) { return Of(data).UnInhibit(m); },
        SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

std::unique_ptr<ScreenSaverService> ScreenSaverService::Start(Bus& bus, std::function<void()> released,
                                                              std::function<void()> refused) {
  std::unique_ptr<ScreenSaverService> service(new ScreenSaverService(bus, std::move(released), std::move(refused)));
  // Applications call either path.
  const char* paths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
  // The objects come before the name, so that a call sent to the name finds them there.
  for (int i = 0; i < 2; ++i) {
    if (sd_bus_add_object_vtable(bus.Get(), &service->objects_[i], paths[i], kName, kMethods, service.get()) < 0) {
      return nullptr;
    }
  }
  // No queue: a program that owns the name already keeps it, and its holds.
  const int asked = sd_bus_request_name_async(
      bus.Get(), &service->named_, kName, 0,
      [](sd_bus_message* m, void* data, sd_bus_error*) {
        std::uint32_t answer = 0;
        constexpr std::uint32_t kPrimaryOwner = 1, kAlreadyOwner = 4;
        // An error is not read as an answer. A name already taken is answered with 3, which is
        // neither value, so refused_ runs.
        const bool owned = sd_bus_message_is_method_error(m, nullptr) == 0 &&
                           sd_bus_message_read(m, "u", &answer) >= 0 &&
                           (answer == kPrimaryOwner || answer == kAlreadyOwner);
        Of(data).owned_ = owned;
        if (!owned) Of(data).refused_();
        return 0;
      },
      service.get());
  if (asked < 0) return nullptr;
  return service;
}

// The slots go first, so that no handler is called with a service that is gone. The name is given
// back only where it was won.
ScreenSaverService::~ScreenSaverService() {
  sd_bus_slot_unref(ownerChanges_);
  sd_bus_slot_unref(named_);
  for (sd_bus_slot* slot : objects_) sd_bus_slot_unref(slot);
  if (owned_) sd_bus_release_name_async(bus_.Get(), nullptr, kName, nullptr, nullptr);
}

int ScreenSaverService::Inhibit(sd_bus_message* call) {
  const char* application = nullptr;
  const char* reason = nullptr;
  // Both strings must be there, but neither is kept: a hold is known by its sender and cookie
  // alone.
  if (const int read = sd_bus_message_read(call, "ss", &application, &reason); read < 0) return read;
  const char* sender = sd_bus_message_get_sender(call);
  if (sender == nullptr) return -EINVAL;
  // A holder with a hold standing is already followed, so its further calls skip the match and the
  // question.
  const bool known = holds_.HasHolder(sender);
  if (!known) {
    // The holder's end heard from now on, then asked whether it went before that.
    if (ownerChanges_ == nullptr && sd_bus_match_signal(
                                        bus_.Get(), &ownerChanges_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "NameOwnerChanged",
                                        [](sd_bus_message* m, void* data, sd_bus_error*) {
                                          Of(data).OwnerChanged(m);
                                          return 0;
                                        },
                                        this) < 0) {
      return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_FAILED, "cannot follow the holder");
    }
    int there = 0;
    sd_bus_message* reply = nullptr;
    // A holder gone before the match shows here as without an owner. If it goes later, its signal
    // is handled after this method returns, when the hold is there to be removed.
    const bool asked = sd_bus_call_method(bus_.Get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s", sender) >= 0 &&
                       sd_bus_message_read(reply, "b", &there) >= 0;
    sd_bus_message_unref(reply);
    if (!asked || there == 0) {
      // No hold was added: if none stands, this drops the match again; if others do, it changes
      // nothing.
      Went();
      return 0;  // no one to answer
    }
  }
  const std::optional<std::uint32_t> cookie = holds_.Add(sender);
  // Only a holder with 64 holds gets here, at its 65th call.
  if (!cookie) {
    return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_LIMITS_EXCEEDED, "at most %zu holds per client",
                                      Holds::kPerHolder);
  }
  return sd_bus_reply_method_return(call, "u", *cookie);
}

int ScreenSaverService::UnInhibit(sd_bus_message* call) {
  std::uint32_t cookie = 0;
  if (const int read = sd_bus_message_read(call, "u", &cookie); read < 0) return read;
  const char* sender = sd_bus_message_get_sender(call);
  // A cookie that is unknown or another's changes nothing, and the caller still gets the empty
  // answer.
  if (sender != nullptr && holds_.Remove(cookie, sender)) Went();  // only the holder ends its hold
  return sd_bus_reply_method_return(call, "");
}

void ScreenSaverService::OwnerChanged(sd_bus_message* signal) {
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  // The last string is the new owner, empty when the name is gone: (":1.42", ":1.42", "") passes,
  // while a newcomer's (":1.43", "", ":1.43") is left.
  if (sd_bus_message_read(signal, "sss", &name, &before, &after) < 0 || after == nullptr || after[0] != '\0') return;
  if (holds_.RemoveHolder(name)) Went();  // a connection gone: its unique name lost its owner
}

void ScreenSaverService::Went() {
  // With two holds standing, the end of the first stops here; the second's goes on.
  if (!holds_.Empty()) return;
  sd_bus_slot_unref(ownerChanges_);  // no wake-ups for other clients' names while nothing holds
  // Inhibit adds the match only where this is null; left set, the next holder's end would go
  // unheard.
  ownerChanges_ = nullptr;
  ::malloc_trim(0);
  released_();
}

}  // namespace mxq
