// A yes-or-no state that a desktop service publishes on the session bus: a method that asks it and
// a signal that tells each change. What the watcher follows of the desktop's own parts: GNOME
// Shell's screen shield (org.gnome.Shell.ScreenShield, and org.gnome.ScreenSaver: older shells'
// own name, since then a forwarder started only on demand), that of another owner of
// org.freedesktop.ScreenSaver (KDE Plasma's ksmserver), and the holds that KDE's PowerDevil
// publishes (org.freedesktop.PowerManagement.Inhibit). Spoken through sd-bus.
#pragma once

#include <functional>
#include <memory>

#include "idle/bus.h"

struct sd_bus_message;
struct sd_bus_slot;

namespace mxq {

class PublishedFlag {
 public:
  struct Source {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;  // answers the state, "b"
    const char* signal;  // tells each change, "b"
  };
  static constexpr Source kGnomeShield{"org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver",
                                       "org.gnome.ScreenSaver", "GetActive", "ActiveChanged"};
  static constexpr Source kGnomeScreenSaver{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
                                            "GetActive", "ActiveChanged"};
  static constexpr Source kOtherShield{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                       "org.freedesktop.ScreenSaver", "GetActive", "ActiveChanged"};
  static constexpr Source kKdeHolds{"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                                    "org.freedesktop.PowerManagement.Inhibit", "HasInhibit", "HasInhibitChanged"};

  // Follows the state from now on, asked once (without starting a service that is not running:
  // then it is false) and without waiting: false until the answer. changed runs with the new
  // state at each change heard or answered, as the bus's messages are processed. Nothing when the
  // match cannot be sent.
  static std::unique_ptr<PublishedFlag> Start(Bus& bus, const Source& source, std::function<void(bool)> changed);
  ~PublishedFlag();
  PublishedFlag(const PublishedFlag&) = delete;
  PublishedFlag& operator=(const PublishedFlag&) = delete;

  // The state as last heard.
  bool Up() const { return up_; }

  // What the handlers of the signal and the answer call; not for the program's own use.
  void Changed(sd_bus_message* message);

 private:
  explicit PublishedFlag(std::function<void(bool)> changed) : changed_(std::move(changed)) {}

  std::function<void(bool)> changed_;
  sd_bus_slot* match_ = nullptr;
  sd_bus_slot* asked_ = nullptr;
  bool up_ = false;
};

}  // namespace mxq
