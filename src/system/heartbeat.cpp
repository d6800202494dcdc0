// The saver's heartbeat and its own alarm.
#include "system/heartbeat.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace mxq {

namespace {

// The alarm's end: one line, as every end of ours says why, and exit code 1. Only what is safe in
// a signal handler.
void Stuck(int) {
  constexpr std::string_view kLine = "mxq: the saver's loop has not gone round for 5 s; it ends\n";
  (void)!::write(STDERR_FILENO, kLine.data(), kLine.size());
  ::_exit(1);
}

// The descriptor that the variable names, when it is a socket.
int WatchersSocket() {
  const char* text = std::getenv(Heartbeat::kVariable);
  if (text == nullptr) return -1;
  char* end = nullptr;
  const long fd = std::strtol(text, &end, 10);
  ::unsetenv(Heartbeat::kVariable);
  struct stat info {};
  if (end == text || *end != '\0' || fd < 3 || fd > 1023 || ::fstat(static_cast<int>(fd), &info) != 0 ||
      !S_ISSOCK(info.st_mode)) {
    return -1;
  }
  return static_cast<int>(fd);
}

}  // namespace

// The first round beats: the watcher learns that the start is over.
Heartbeat::Heartbeat() : fd_(WatchersSocket()), last_(std::chrono::steady_clock::now() - kBeatPeriod) {
  static_assert(kStuckLimitSeconds == 5, "the alarm's line says 5 s");
  struct sigaction action {};
  action.sa_handler = Stuck;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
  // The watcher's end ends this run too, however it ends: as its SIGTERM would.
  if (fd_ >= 0) ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  ::alarm(kStuckLimitSeconds);
}

Heartbeat::~Heartbeat() {
  ::alarm(0);
  if (fd_ >= 0) ::close(fd_);
}

bool Heartbeat::Beat() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < kBeatPeriod) return true;
  last_ = now;
  ::alarm(kStuckLimitSeconds);
  if (fd_ < 0) return true;
  const char beat = 0;
  const ssize_t sent = ::send(fd_, &beat, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  return sent == 1 || errno == EAGAIN || errno == EINTR;  // a full socket: the watcher reads late
}

int Heartbeat::MillisecondsToBeat() const {
  const auto left = kBeatPeriod - (std::chrono::steady_clock::now() - last_);
  return std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

}  // namespace mxq
