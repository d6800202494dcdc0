// The per-user instance lock.
#include "system/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace mxq {

InstanceLock::InstanceLock(const std::filesystem::path& file) {
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;  // kUnavailable
  int result;
  do {
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::kHeld;
    return;
  }
  state_ = errno == EWOULDBLOCK ? State::kTaken : State::kUnavailable;
  ::close(fd_);
  fd_ = -1;
}

InstanceLock InstanceLock::ForThisUser() {
  const std::optional<std::filesystem::path> path = DefaultPath();
  return path ? InstanceLock(*path) : InstanceLock();
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_), state_(other.state_) {
  other.fd_ = -1;
  other.state_ = State::kUnavailable;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor frees the lock
}

namespace {

// A folder that only this user can change: a folder of theirs, not writable by others.
bool IsPrivateFolder(const std::filesystem::path& folder, uid_t uid) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<std::filesystem::path> InstanceLock::DefaultPath() {
  const uid_t uid = ::getuid();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime, uid)) {
    return std::filesystem::path(runtime) / "mxq.lock";
  }

  const std::filesystem::path folder = "/tmp/mxq-" + std::to_string(uid);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::nullopt;
  const bool ours = S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
  if (!ours) return std::nullopt;
  return folder / "mxq.lock";
}

}  // namespace mxq
