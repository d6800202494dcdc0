// One running saver per user and desktop (a user may have several: a second display, a nested
// or remote session): a lock file held with flock, which the kernel frees when the holder dies,
// however it dies.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mxq {

class InstanceLock {
 public:
  enum class State {
    kHeld,         // this process is the one instance
    kTaken,        // another instance holds the lock
    kUnavailable,  // no safe place for the lock: the saver runs without one
    kNotAFile,     // a folder, a link, a FIFO or a device where the lock file goes
    kRefused,      // the file or its folder cannot be opened (its mode, a read-only file system)
  };

  // Takes the lock at the given file without waiting.
  explicit InstanceLock(const std::filesystem::path& file);
  // Takes the lock of the desktop (DesktopIdentity's words) at DefaultPath(desktop), or is
  // kUnavailable when there is none.
  static InstanceLock ForDesktop(std::string_view desktop);
  // No lock: for savers whose daemon runs several at once.
  static InstanceLock None() { return InstanceLock(); }

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&&) = delete;
  ~InstanceLock();

  State state() const { return state_; }
  const std::filesystem::path& Path() const { return path_; }

  // What the holder says of itself in the lock file, for a later start to read: one line.
  void SetNote(std::string_view note);
  // The holder's note, read when the lock was found taken; empty otherwise.
  const std::string& Note() const { return note_; }
  // Why this process may not run, kNotAFile or kRefused, as a line for the user; empty
  // otherwise. what: what it would have started ("the saver").
  std::string Refusal(std::string_view what) const;

  // FileName(desktop) in $XDG_RUNTIME_DIR when that folder is the user's own and not writable by
  // others; else in a folder /tmp/mxq-<uid> of the user's own, made with mode 0700. Nothing when
  // that folder belongs to someone else or is open to others.
  static std::optional<std::filesystem::path> DefaultPath(std::string_view desktop);

  // "mxq-DESKTOP.lock", the desktop's bytes outside [A-Za-z0-9.:_-] written as %XX (a blank
  // as "_"), so that any name is one file name of the folder; a long one is cut and ends with
  // a hash of the whole.
  static std::string FileName(std::string_view desktop);

 private:
  InstanceLock() = default;

  int fd_ = -1;
  State state_ = State::kUnavailable;
  std::filesystem::path path_;
  std::string note_;
  int error_ = 0;  // errno of the open, kRefused
};

}  // namespace mxq
