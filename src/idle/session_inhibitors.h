// GNOME's session inhibitors: where gnome-session runs, applications hold idleness off through it
// (org.gnome.SessionManager, the idle flag), and gnome-shell owns org.freedesktop.ScreenSaver.
// Asked at the start and again at each inhibitor added or removed and as gnome-session comes,
// never waited for: the answer
// is kept, so that a saver due needs no round trip.
#pragma once

#include <functional>
#include <memory>

#include "idle/bus.h"

struct sd_bus_message;
struct sd_bus_slot;

namespace mxq {

class SessionInhibitors {
 public:
  // Nothing when the matches cannot be sent. released runs when gnome-session's answer turns
  // from inhibited to not, as the bus's messages are processed.
  static std::unique_ptr<SessionInhibitors> Start(Bus& bus, std::function<void()> released);
  ~SessionInhibitors();
  SessionInhibitors(const SessionInhibitors&) = delete;
  SessionInhibitors& operator=(const SessionInhibitors&) = delete;

  // Whether gnome-session had idleness inhibited at its last answer; false where it does not run.
  bool Held() const { return held_; }

  // What the bus's handlers call; not for the program's own use.
  void Ask();
  void Answered(sd_bus_message* reply);

 private:
  SessionInhibitors(Bus& bus, std::function<void()> released) : bus_(bus), released_(std::move(released)) {}

  Bus& bus_;
  std::function<void()> released_;
  sd_bus_slot* matches_[3] = {nullptr, nullptr, nullptr};  // InhibitorAdded, InhibitorRemoved, its owner
  sd_bus_slot* asked_ = nullptr;                           // the question in flight, or the last one
  bool asking_ = false;
  bool askAgain_ = false;  // a change came while a question was in flight
  bool held_ = false;
};

}  // namespace mxq
