// org.freedesktop.ScreenSaver on the session bus, where no other program owns it: what browsers
// and video players call to hold the screen saver off while they play (Inhibit, UnInhibit). A
// hold ends with UnInhibit of its cookie by its holder, or when the holder's connection goes: one
// match on the bus's NameOwnerChanged serves every holder, and only while a hold stands. A
// client past Holds::kPerHolder gets a D-Bus error. Spoken through sd-bus, no toolkit.
#pragma once

#include <functional>
#include <memory>

#include "idle/bus.h"
#include "idle/holds.h"

struct sd_bus_message;
struct sd_bus_slot;

namespace mxq {

class ScreenSaverService {
 public:
  // Asks for the name without waiting; nothing when it cannot be asked. released runs when the
  // last hold ends, refused when another program owns the name (then holds are that program's
  // business, and the service is to be dropped once the bus's messages are processed), as the
  // bus's messages are processed.
  static std::unique_ptr<ScreenSaverService> Start(Bus& bus, std::function<void()> released,
                                                   std::function<void()> refused);
  ~ScreenSaverService();
  ScreenSaverService(const ScreenSaverService&) = delete;
  ScreenSaverService& operator=(const ScreenSaverService&) = delete;

  // Whether some application holds the screen saver off.
  bool Held() const { return !holds_.Empty(); }

  // What the bus's handlers call; not for the program's own use.
  int Inhibit(sd_bus_message* call);
  int UnInhibit(sd_bus_message* call);
  void OwnerChanged(sd_bus_message* signal);

 private:
  ScreenSaverService(Bus& bus, std::function<void()> released, std::function<void()> refused)
      : bus_(bus), released_(std::move(released)), refused_(std::move(refused)) {}
  // After a hold went: the last one's end is told, its memory given back, the match dropped.
  void Went();

  Bus& bus_;
  std::function<void()> released_;
  std::function<void()> refused_;
  sd_bus_slot* objects_[2] = {nullptr, nullptr};
  sd_bus_slot* named_ = nullptr;  // the name asked for
  bool owned_ = false;
  sd_bus_slot* ownerChanges_ = nullptr;  // while holds stand
  Holds holds_;
};

}  // namespace mxq
