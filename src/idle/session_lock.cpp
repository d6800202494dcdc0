// The session's object asked of logind, its Lock and the manager's PrepareForSleep matched.
#include "idle/session_lock.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace mxq {

namespace {

// Turns two logind signals into one callback: the manager's PrepareForSleep and the Lock of this
// login session. Start matches the first at once and sends a question for the session's object
// path; SessionFound, run as the reply is processed, then matches Lock on that path. Until that
// reply, only sleeps are heard.
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

SessionLock& Of(void* data) { return *static_cast<SessionLock*>(data); }

}  // namespace

std::unique_ptr<SessionLock> SessionLock::Start(Bus& system, std::function<void()> locked) {
  std::unique_ptr<SessionLock> lock(new SessionLock(system, std::move(locked)));
  const bool matched = system.Match(
      &lock->sleep_, kService, kManagerPath, kManager, "PrepareForSleep",
      [](sd_bus_message* m, void* data, sd_bus_error*) {
        int sleeping = 0;
        // logind sends this with true before the sleep and false after waking; only the first
        // counts.
        if (sd_bus_message_read(m, "b", &sleeping) >= 0 && sleeping != 0) Of(data).Locked();
        return 0;
      },
      lock.get());
  if (!matched) return nullptr;
  const char* id = std::getenv("XDG_SESSION_ID");
  // An empty variable counts as unset. The method and its argument's type hang on this one choice:
  // a string id for GetSession, a 32-bit process number for GetSessionByPID.
  const bool byId = id != nullptr && id[0] != '\0';
  sd_bus_message* call = system.NewCall(kService, kManagerPath, kManager, byId ? "GetSession" : "GetSessionByPID");
  const bool appended =
      call != nullptr && (byId ? sd_bus_message_append(call, "s", id)
                               : sd_bus_message_append(call, "u", static_cast<std::uint32_t>(::getpid()))) >= 0;
  if (!appended) {
    sd_bus_message_unref(call);
    return lock;  // the sleeps alone
  }
  system.Send(
      &lock->asked_, call,
      [](sd_bus_message* m, void* data, sd_bus_error*) {
        Of(data).SessionFound(m);
        return 0;
      },
      lock.get());
  return lock;
}

void SessionLock::SessionFound(sd_bus_message* reply) {
  // Borrowed from the reply, so not freed here and not to be kept past this call.
  const char* path = nullptr;
  if (sd_bus_message_is_method_error(reply, nullptr) != 0 || sd_bus_message_read(reply, "o", &path) < 0 ||
      path == nullptr) {
    return;  // no session of logind's: only the sleeps
  }
  system_.Match(
      &session_, kService, path, "org.freedesktop.login1.Session", "Lock",
      [](sd_bus_message*, void* data, sd_bus_error*) {
        Of(data).Locked();
        return 0;
      },
      this);
}

SessionLock::~SessionLock() {
  // Dropping a slot ends its handler, which holds this object as a raw pointer; a reply still
  // pending is then not delivered.
  sd_bus_slot_unref(session_);
  sd_bus_slot_unref(asked_);
  sd_bus_slot_unref(sleep_);
}

}  // namespace mxq
