// logind's word that a locker is coming, heard on the system bus: this login session locks
// (loginctl lock-session, a lid closed), or the machine is about to sleep (PrepareForSleep, on
// which xss-lock and swayidle's before-sleep start a locker). The saver, which holds the grabs
// that the locker needs, must give way. Spoken through sd-bus, without waiting for logind.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "idle/bus.h"

struct sd_bus_message;
struct sd_bus_slot;

namespace mxq {

class SessionLock {
 public:
  // The session of $XDG_SESSION_ID, else the one this process runs in, asked of logind; locked
  // runs on each Lock of it and before each sleep, as the bus's messages are processed. Nothing
  // when the bus refuses the matches.
  static std::unique_ptr<SessionLock> Start(Bus& system, std::function<void()> locked);
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // What the bus's handlers call; not for the program's own use.
  void Locked() { locked_(); }
  void SessionFound(sd_bus_message* reply);

 private:
  SessionLock(Bus& system, std::function<void()> locked) : system_(system), locked_(std::move(locked)) {}

  Bus& system_;
  std::function<void()> locked_;
  sd_bus_slot* sleep_ = nullptr;    // PrepareForSleep
  sd_bus_slot* asked_ = nullptr;    // the session asked
  sd_bus_slot* session_ = nullptr;  // the session's Lock, once it is known
};

}  // namespace mxq
