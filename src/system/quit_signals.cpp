// The quit signals, waited for with sigwait on a thread that does nothing else, so that no
// handler ever runs in signal context.
#include "system/quit_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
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

QuitSignals::QuitSignals() {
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
  ::pthread_kill(waiter_.native_handle(), SIGTERM);  // wakes the wait; taken as the stop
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
  for (;;) {
    int signal = 0;
    if (::sigwait(&quitSet, &signal) != 0) continue;
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (!onQuit_) ::_exit(0);  // no loop to hand it to: end at once, as an orderly end
    received_.store(signal);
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
