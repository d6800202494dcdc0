// KDE Plasma's standing holds, where its ksmserver owns org.freedesktop.ScreenSaver and the holds
// taken there are PowerDevil's: org.freedesktop.PowerManagement.Inhibit publishes whether any
// stands (HasInhibit) and each change of that (HasInhibitChanged). Spoken through sd-bus.
#pragma once

#include <functional>
#include <memory>

#include "idle/session_bus.h"

struct sd_bus_message;
struct sd_bus_slot;

namespace mxq {

class PowerInhibitions {
 public:
  // released runs when the last hold goes, as the bus's messages are processed. Nothing when the
  // bus refuses the match.
  static std::unique_ptr<PowerInhibitions> Start(SessionBus& bus, std::function<void()> released);
  ~PowerInhibitions();
  PowerInhibitions(const PowerInhibitions&) = delete;
  PowerInhibitions& operator=(const PowerInhibitions&) = delete;

  // Whether a hold stands, as last heard (asked once at the start); false where no one serves it.
  bool Held() const { return held_; }

  // What the signal's handler calls; not for the program's own use.
  void Changed(sd_bus_message* signal);

 private:
  explicit PowerInhibitions(std::function<void()> released) : released_(std::move(released)) {}

  std::function<void()> released_;
  sd_bus_slot* match_ = nullptr;
  bool held_ = false;
};

}  // namespace mxq
