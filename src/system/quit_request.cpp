// The quit request: an eventfd.
#include "system/quit_request.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "core/errors.h"

namespace mxq {

QuitRequest::QuitRequest() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw Exception("Out of system resources");
}

QuitRequest::~QuitRequest() { ::close(fd_); }

void QuitRequest::Request() const {
  const std::uint64_t one = 1;
  // Each write adds to the counter, which nothing here reads back, so the descriptor stays
  // readable. A full counter refuses the write but is readable already.
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

bool QuitRequest::Requested() const {
  // The timeout of 0 makes this a look, not a wait.
  pollfd readable{fd_, POLLIN, 0};
  return ::poll(&readable, 1, 0) > 0;
}

}  // namespace mxq
