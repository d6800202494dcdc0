// The screen-saver service: the name, the two methods, and the holders' connections.
#include "idle/screensaver_service.h"

#include <systemd/sd-bus.h>

namespace mxq {

namespace {

constexpr const char* kName = "org.freedesktop.ScreenSaver";

ScreenSaverService& Of(void* data) { return *static_cast<ScreenSaverService*>(data); }

const sd_bus_vtable kMethods[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ss", "u", [](sd_bus_message* m, void* data, sd_bus_error*) { return Of(data).Inhibit(m); },
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("UnInhibit", "u", "", [](sd_bus_message* m, void* data, sd_bus_error*) { return Of(data).UnInhibit(m); },
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

std::unique_ptr<ScreenSaverService> ScreenSaverService::Start(SessionBus& bus, std::function<void()> released) {
  // No queue: a program that owns the name already keeps it, and its holds.
  if (sd_bus_request_name(bus.Get(), kName, 0) < 0) return nullptr;
  std::unique_ptr<ScreenSaverService> service(new ScreenSaverService(bus, std::move(released)));
  // Applications call either path.
  const char* paths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
  for (int i = 0; i < 2; ++i) {
    if (sd_bus_add_object_vtable(bus.Get(), &service->objects_[i], paths[i], kName, kMethods, service.get()) < 0) {
      return nullptr;
    }
  }
  return service;
}

ScreenSaverService::~ScreenSaverService() {
  for (auto& [cookie, track] : holds_) sd_bus_track_unref(track);
  for (sd_bus_slot* slot : objects_) sd_bus_slot_unref(slot);
  sd_bus_release_name(bus_.Get(), kName);
}

int ScreenSaverService::Inhibit(sd_bus_message* call) {
  const char* application = nullptr;
  const char* reason = nullptr;
  if (const int read = sd_bus_message_read(call, "ss", &application, &reason); read < 0) return read;
  sd_bus_track* track = nullptr;
  if (const int made = sd_bus_track_new(bus_.Get(), &track, [](sd_bus_track* t, void* data) {
        Of(data).HolderGone(t);
        return 0;
      }, this); made < 0) {
    return made;
  }
  if (const int added = sd_bus_track_add_sender(track, call); added < 0) {
    sd_bus_track_unref(track);
    return added;
  }
  const std::uint32_t cookie = nextCookie_++;
  holds_[cookie] = track;
  return sd_bus_reply_method_return(call, "u", cookie);
}

int ScreenSaverService::UnInhibit(sd_bus_message* call) {
  std::uint32_t cookie = 0;
  if (const int read = sd_bus_message_read(call, "u", &cookie); read < 0) return read;
  // Only the holder ends its hold.
  const auto hold = holds_.find(cookie);
  const char* sender = sd_bus_message_get_sender(call);
  if (hold != holds_.end() && sender != nullptr && sd_bus_track_contains(hold->second, sender) != nullptr) End(hold);
  return sd_bus_reply_method_return(call, "");
}

void ScreenSaverService::HolderGone(sd_bus_track* track) {
  for (auto hold = holds_.begin(); hold != holds_.end(); ++hold) {
    if (hold->second == track) {
      End(hold);
      return;
    }
  }
}

void ScreenSaverService::End(std::map<std::uint32_t, sd_bus_track*>::iterator hold) {
  sd_bus_track_unref(hold->second);
  holds_.erase(hold);
  if (holds_.empty()) released_();
}

}  // namespace mxq
