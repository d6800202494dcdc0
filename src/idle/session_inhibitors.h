// GNOME's session inhibitors: where gnome-session runs, applications hold idleness off through it
// (org.gnome.SessionManager, the idle flag), and gnome-shell owns org.freedesktop.ScreenSaver.
// Asked before the saver starts; a removed inhibitor may be the end of the last hold.
#pragma once

#include <functional>
#include <memory>

struct sd_bus;
struct sd_bus_slot;

namespace mxq {

class SessionInhibitors {
 public:
  // Nothing when there is no session bus. removed runs when gnome-session says an inhibitor went.
  static std::unique_ptr<SessionInhibitors> Start(std::function<void()> removed);
  ~SessionInhibitors();
  SessionInhibitors(const SessionInhibitors&) = delete;
  SessionInhibitors& operator=(const SessionInhibitors&) = delete;

  int Fd() const;
  // Handles what came on the bus.
  void Process();
  // Whether gnome-session has idleness inhibited now; false where it does not run.
  bool Held();

  void Removed() { removed_(); }

 private:
  SessionInhibitors(sd_bus* bus, std::function<void()> removed) : bus_(bus), removed_(std::move(removed)) {}

  sd_bus* bus_;
  std::function<void()> removed_;
  sd_bus_slot* match_ = nullptr;
};

}  // namespace mxq
