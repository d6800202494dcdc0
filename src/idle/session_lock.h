// logind's word that this login session locks (loginctl lock-session, a lid closed, a suspend),
// heard on the system bus: a locker is coming (xss-lock starts one), and the saver, which holds
// the grabs that the locker needs, must give way. Spoken through sd-bus.
#pragma once

#include <functional>
#include <memory>

#include "idle/bus.h"

struct sd_bus_slot;

namespace mxq {

class SessionLock {
 public:
  // The session of $XDG_SESSION_ID, else the one this process runs in. locked runs on each Lock,
  // as the bus's messages are processed. Nothing outside a logind session.
  static std::unique_ptr<SessionLock> Start(Bus& system, std::function<void()> locked);
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  void Locked() { locked_(); }

 private:
  explicit SessionLock(std::function<void()> locked) : locked_(std::move(locked)) {}

  std::function<void()> locked_;
  sd_bus_slot* match_ = nullptr;
};

}  // namespace mxq
