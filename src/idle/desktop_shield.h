// The desktop's own screen shield and locker, heard on the session bus: GNOME Shell's
// (org.gnome.ScreenSaver), and that of whoever else owns org.freedesktop.ScreenSaver (KDE
// Plasma's ksmserver). While one is up the saver has nothing to show: it is ended, and the next
// one waits for the next idle time after the shield goes.
#pragma once

#include <functional>
#include <memory>

#include "idle/session_bus.h"

struct sd_bus_message;
struct sd_bus_slot;

namespace mxq {

class DesktopShield {
 public:
  // Hears GNOME's shield, and the other owner's of org.freedesktop.ScreenSaver when foreignOwner.
  // raised runs when a shield comes up, as the bus's messages are processed. Nothing when the bus
  // refuses the matches.
  static std::unique_ptr<DesktopShield> Start(SessionBus& bus, bool foreignOwner, std::function<void()> raised);
  ~DesktopShield();
  DesktopShield(const DesktopShield&) = delete;
  DesktopShield& operator=(const DesktopShield&) = delete;

  // Whether a shield is up now, as last heard.
  bool Up() const { return gnome_ || other_; }

  // What the signals' handlers call; not for the program's own use.
  void Changed(sd_bus_message* signal, bool gnome);

 private:
  explicit DesktopShield(std::function<void()> raised) : raised_(std::move(raised)) {}

  std::function<void()> raised_;
  sd_bus_slot* matches_[2] = {nullptr, nullptr};
  bool gnome_ = false;
  bool other_ = false;
};

}  // namespace mxq
