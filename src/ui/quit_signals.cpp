// Signals read from a signalfd, so that no handler runs in signal context.
#include "ui/quit_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>

namespace mxq {

namespace {
// Block and the signalfd share this set: a signal only blocked would stay pending unread, one only
// in the signalfd would still end the program.
sigset_t QuitSet() {
  sigset_t quitSet;
  sigemptyset(&quitSet);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quitSet, signal);
  return quitSet;
}
}  // namespace

void QuitSignals::Block() {
  const sigset_t quitSet = QuitSet();
  ::pthread_sigmask(SIG_BLOCK, &quitSet, nullptr);
}

QuitSignals::QuitSignals(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {
  const sigset_t quitSet = QuitSet();
  // Non-blocking, so that the read loop below stops once no signal is pending instead of stalling
  // the event loop.
  fd_ = ::signalfd(-1, &quitSet, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    signalfd_siginfo info{};
    while (::read(fd_, &info, sizeof info) == sizeof info) onQuit_();
  });
}

QuitSignals::~QuitSignals() {
  // The notifier goes first, so that it never watches a closed descriptor.
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace mxq
