// The quit signals, waited for with sigwait on a thread that does nothing else, so that no
// handler ever runs in signal context.
#include "system/quit_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <system_error>

namespace mxq {

namespace {

sigset_t QuitSet() {
  sigset_t quitSet;
  sigemptyset(&quitSet);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quitSet, signal);
  return quitSet;
}

}  // namespace

QuitSignals::QuitSignals(bool dieBySignal) : dieBySignal_(dieBySignal) {
  const sigset_t quitSet = QuitSet();
  ::pthread_sigmask(SIG_BLOCK, &quitSet, nullptr);
  try {
    waiter_ = std::thread([this] { Wait(); });
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_UNBLOCK, &quitSet, nullptr);
  }
}

QuitSignals::~QuitSignals() {
  if (!waiter_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The signal ends no thread: the waiter's sigwait takes it, and stopping_ makes it the stop.
  ::pthread_kill(waiter_.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  waiter_.join();
}

void QuitSignals::SetHandler(std::function<void()> onQuit) {
  const std::lock_guard lock(mutex_);
  onQuit_ = std::move(onQuit);
}

QuitSignals::Handling::Handling(QuitSignals& owner, std::function<void()> onQuit) : owner_(owner) {
  owner_.SetHandler(std::move(onQuit));
}

QuitSignals::Handling::~Handling() { owner_.SetHandler(nullptr); }

void QuitSignals::Wait() {
  const sigset_t quitSet = QuitSet();
  std::optional<std::chrono::steady_clock::time_point> deadline;  // from the first signal handed on
  for (;;) {
    int signal = 0;
    if (!deadline) {
      if (::sigwait(&quitSet, &signal) != 0) continue;
    } else {
      const auto left = std::max(std::chrono::nanoseconds(0), *deadline - std::chrono::steady_clock::now());
      const timespec wait{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
      signal = ::sigtimedwait(&quitSet, nullptr, &wait);
      if (signal < 0 && errno == EINTR) continue;
      if (signal < 0) {  // the grace is over and the program still runs
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (dieBySignal_.load()) EndBy(received_.load());
        ::_exit(0);
      }
    }
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (!onQuit_) {  // no loop to hand it to: end at once, as an orderly end
      if (dieBySignal_.load()) EndBy(signal);
      ::_exit(0);
    }
    received_.store(signal);
    if (!deadline) deadline = std::chrono::steady_clock::now() + kGrace;
    onQuit_();
  }
}

void QuitSignals::EndBy(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);  // to this thread alone, where it is no longer blocked
  ::_exit(128 + signal);
}

}  // namespace mxq
