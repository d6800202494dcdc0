// org.freedesktop.ScreenSaver on the session bus, where no other program owns it: what browsers
// and video players call to hold the screen saver off while they play (Inhibit, UnInhibit). A
// hold ends with UnInhibit of its cookie, or when the connection of the program that asked goes.
// Spoken through sd-bus, no toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "idle/session_bus.h"

struct sd_bus_message;
struct sd_bus_slot;
struct sd_bus_track;

namespace mxq {

class ScreenSaverService {
 public:
  // Nothing when another program owns the name (then holds are that program's business).
  // released runs when the last hold ends, as the bus's messages are processed.
  static std::unique_ptr<ScreenSaverService> Start(SessionBus& bus, std::function<void()> released);
  ~ScreenSaverService();
  ScreenSaverService(const ScreenSaverService&) = delete;
  ScreenSaverService& operator=(const ScreenSaverService&) = delete;

  // Whether some application holds the screen saver off.
  bool Held() const { return !holds_.empty(); }

  // What the bus's handlers call; not for the program's own use.
  int Inhibit(sd_bus_message* call);
  int UnInhibit(sd_bus_message* call);
  void HolderGone(sd_bus_track* track);

 private:
  ScreenSaverService(SessionBus& bus, std::function<void()> released) : bus_(bus), released_(std::move(released)) {}
  void End(std::map<std::uint32_t, sd_bus_track*>::iterator hold);

  SessionBus& bus_;
  std::function<void()> released_;
  sd_bus_slot* objects_[2] = {nullptr, nullptr};
  std::map<std::uint32_t, sd_bus_track*> holds_;  // by cookie: the holder's connection
  std::uint32_t nextCookie_ = 1;
};

}  // namespace mxq
