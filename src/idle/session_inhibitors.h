// GNOME's session inhibitors: where gnome-session runs, applications hold idleness off through it
// (org.gnome.SessionManager, the idle flag), and gnome-shell owns org.freedesktop.ScreenSaver.
// Asked before the saver starts; a removed inhibitor may be the end of the last hold.
#pragma once

#include <functional>
#include <memory>

#include "idle/bus.h"

struct sd_bus_slot;

namespace mxq {

class SessionInhibitors {
 public:
  // Nothing when the bus refuses the match. removed runs when gnome-session says an inhibitor
  // went, as the bus's messages are processed.
  static std::unique_ptr<SessionInhibitors> Start(Bus& bus, std::function<void()> removed);
  ~SessionInhibitors();
  SessionInhibitors(const SessionInhibitors&) = delete;
  SessionInhibitors& operator=(const SessionInhibitors&) = delete;

  // Whether gnome-session has idleness inhibited now; false where it does not run.
  bool Held();

  void Removed() { removed_(); }

 private:
  SessionInhibitors(Bus& bus, std::function<void()> removed) : bus_(bus), removed_(std::move(removed)) {}

  Bus& bus_;
  std::function<void()> removed_;
  sd_bus_slot* match_ = nullptr;
};

}  // namespace mxq
