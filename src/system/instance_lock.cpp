// The per-user instance lock.
#include "system/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace mxq {

// Goes from open, to a check of the file's kind, to flock. Only kHeld leaves fd_ open; every other
// outcome ends with fd_ at -1, which SetNote and the destructor rely on.
InstanceLock::InstanceLock(const std::filesystem::path& file) : path_(file) {
  // Never blocks on a FIFO, never follows a link.
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat info {};
  const bool opened = fd_ >= 0;
  // O_NOFOLLOW makes a link fail with ELOOP, and opening a folder for writing fails with EISDIR. A
  // FIFO opens without error, so only fstat tells it from a regular file.
  if (opened ? ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) : (errno == ELOOP || errno == EISDIR)) {
    state_ = State::kNotAFile;
    if (opened) ::close(fd_);
    fd_ = -1;
    return;
  }
  if (!opened) {  // any other cause: one instance could not be told from several
    state_ = State::kRefused;
    error_ = errno;
    return;
  }
  int result = 0;
  do {
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::kHeld;
    return;
  }
  // errno has to be read here, before pread or close can change it. EWOULDBLOCK means that another
  // open of the file holds the lock; any other error, such as a file system without flock, gives
  // kUnavailable.
  state_ = errno == EWOULDBLOCK ? State::kTaken : State::kUnavailable;
  if (state_ == State::kTaken) {
    char text[256];
    const ssize_t read = ::pread(fd_, text, sizeof text, 0);
    if (read > 0) note_.assign(text, static_cast<std::size_t>(read));
    note_ = note_.substr(0, note_.find('\n'));
  }
  ::close(fd_);
  fd_ = -1;
}

void InstanceLock::SetNote(std::string_view note) {
  if (fd_ < 0) return;
  // At most 200 bytes and the newline, 201 in all, so the note fits the 256 bytes that a later
  // start reads.
  const std::string line = std::string(note.substr(0, 200)) + "\n";
  if (::ftruncate(fd_, 0) != 0) return;
  (void)!::pwrite(fd_, line.data(), line.size(), 0);  // a note not written is only not read
}

std::string InstanceLock::Refusal(std::string_view what) const {
  const std::string path = path_.string();
  switch (state_) {
    case State::kNotAFile:
      return "the lock " + path + " is not a regular file; remove it to start " + std::string(what);
    case State::kRefused:
      return "cannot open the lock " + path + " (" + std::strerror(error_) +
             "); make it and its folder yours to start " + std::string(what);
    default:
      return {};
  }
}

InstanceLock InstanceLock::ForDesktop(std::string_view desktop) {
  const std::optional<std::filesystem::path> path = DefaultPath(desktop);
  return path ? InstanceLock(*path) : InstanceLock();
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(other.fd_),
      state_(other.state_),
      path_(std::move(other.path_)),
      note_(std::move(other.note_)),
      error_(other.error_) {
  // The lock goes with the descriptor, so the source must let go of it, or its destructor would
  // close it and free the lock.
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

std::string InstanceLock::FileName(std::string_view desktop) {
  constexpr std::size_t kLongest = 160;  // of the escaped name; file names have 255 bytes
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name;
  for (const char c : desktop) {
    const auto byte = static_cast<unsigned char>(c);
    // The cast keeps isalnum defined for bytes above 0x7F, and the 0x80 test keeps a locale's own
    // letters out. "x11 :0" gives "mxq-x11_:0.lock"; a '/' becomes %2F and so cannot split the
    // path.
    if ((std::isalnum(byte) != 0 && byte < 0x80) || c == '.' || c == ':' || c == '_' || c == '-') {
      name += c;
    } else if (c == ' ') {
      name += '_';
    } else {
      name += {'%', kDigits[byte >> 4], kDigits[byte & 0xF]};
    }
  }
  if (name.size() > kLongest) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the whole name
    for (const char c : desktop) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // 143 characters, '~' and 16 hex digits make 160 again. A '~' in a desktop's name is written
    // %7E, so a cut name never equals an uncut one.
    name.resize(kLongest - 17);
    name += '~';
    for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
  }
  return "mxq-" + name + ".lock";
}

std::optional<std::filesystem::path> InstanceLock::DefaultPath(std::string_view desktop) {
  const uid_t uid = ::getuid();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime, uid)) {
    return std::filesystem::path(runtime) / FileName(desktop);
  }

  const std::filesystem::path folder = "/tmp/mxq-" + std::to_string(uid);
  // EEXIST is the usual case after the first run. Anyone may create names in /tmp, so the checks
  // below decide whether the folder is used; lstat shows a link as a link, which fails S_ISDIR.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::nullopt;
  const bool ours = S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
  if (!ours) return std::nullopt;
  return folder / FileName(desktop);
}

}  // namespace mxq
