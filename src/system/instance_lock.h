// One running saver per user: a lock file held with flock, which the kernel frees when the
// holder dies, however it dies.
#pragma once

#include <filesystem>
#include <optional>

namespace mxq {

class InstanceLock {
 public:
  enum class State {
    kHeld,         // this process is the one instance
    kTaken,        // another instance holds the lock
    kUnavailable,  // no safe place for the lock: the saver runs without one
  };

  // Takes the lock at the given file without waiting.
  explicit InstanceLock(const std::filesystem::path& file);
  // Takes the lock at DefaultPath(), or is kUnavailable when there is none.
  static InstanceLock ForThisUser();
  // No lock: for savers whose daemon runs several at once.
  static InstanceLock None() { return InstanceLock(); }

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&&) = delete;
  ~InstanceLock();

  State state() const { return state_; }

  // $XDG_RUNTIME_DIR/mxq.lock when that folder is the user's own and not writable by others;
  // else mxq.lock in a folder /tmp/mxq-<uid> of the user's own, made with mode 0700. Nothing
  // when that folder belongs to someone else or is open to others.
  static std::optional<std::filesystem::path> DefaultPath();

 private:
  InstanceLock() = default;

  int fd_ = -1;
  State state_ = State::kUnavailable;
};

}  // namespace mxq
