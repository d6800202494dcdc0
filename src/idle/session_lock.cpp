// The session's object asked of logind, and its Lock signal matched.
#include "idle/session_lock.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace mxq {

namespace {

// Finds the object path of one login session at logind, then runs a callback at each Lock signal
// from that path. The path is looked up once, in Start, and the match stays on it for the object's
// life.
constexpr const char* kService = "org.freedesktop.login1";

// The session's object path; empty when logind knows of none.
std::string SessionPath(Bus& system) {
  sd_bus_message* reply = nullptr;
  // An id of "3" asks GetSession for "3"; an unset or empty one asks for the session of this
  // process by its PID.
  const char* id = std::getenv("XDG_SESSION_ID");
  const int asked =
      id != nullptr && id[0] != '\0'
          ? sd_bus_call_method(system.Get(), kService, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "GetSession", nullptr, &reply, "s", id)
          : sd_bus_call_method(system.Get(), kService, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "GetSessionByPID", nullptr, &reply, "u", static_cast<std::uint32_t>(::getpid()));
  const char* path = nullptr;
  std::string found;
  // The path read points into the reply's memory, so it is copied before the reply is released.
  if (asked >= 0 && sd_bus_message_read(reply, "o", &path) >= 0 && path != nullptr) found = path;
  sd_bus_message_unref(reply);
  return found;
}

}  // namespace

std::unique_ptr<SessionLock> SessionLock::Start(Bus& system, std::function<void()> locked) {
  const std::string path = SessionPath(system);
  if (path.empty()) return nullptr;
  std::unique_ptr<SessionLock> lock(new SessionLock(std::move(locked)));
  // Bound to this session's path, so that the lock of another user's session does not run the
  // callback.
  if (sd_bus_match_signal(
          system.Get(), &lock->match_, kService, path.c_str(), "org.freedesktop.login1.Session", "Lock",
          [](sd_bus_message*, void* data, sd_bus_error*) {
            static_cast<SessionLock*>(data)->Locked();
            return 0;
          },
          lock.get()) < 0) {
    return nullptr;
  }
  return lock;
}

// Ends the match, whose handler holds this object's bare address.
SessionLock::~SessionLock() { sd_bus_slot_unref(match_); }

}  // namespace mxq
