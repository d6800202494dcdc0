// Whole-file reads that never block, and crash-safe whole-file replacement.
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

namespace mxq {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (it can report a delayed write error).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool IsRegularWithin(const struct stat& info, std::size_t limit) {
  return S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= limit;
}

// The file that a chain of symbolic links ends at; the path itself when it is no link.
std::optional<fs::path> FollowLinks(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::nullopt;  // a loop of links
}

constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporarySuffix = 6;

// ".<name>." followed by the random suffix: how the temporary files for name are called.
std::string TemporaryPrefix(const fs::path& name) {
  std::string prefix = ".";
  prefix.append(name.string()).append(".");
  return prefix;
}

bool IsTemporaryName(std::string_view entry, std::string_view prefix) {
  return entry.size() == prefix.size() + kTemporarySuffix && entry.substr(0, prefix.size()) == prefix &&
         std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) { return kNameCharacters.find(c) != std::string_view::npos; });
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the user's own temporary files for name that a killed replacement left in folder. A
// live replacement holds a lock on its temporary file until it has renamed it: those stay.
void RemoveLeftovers(const fs::path& folder, const fs::path& name) {
  const std::string prefix = TemporaryPrefix(name);
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const fs::path path = entry->path();
    if (!IsTemporaryName(path.filename().string(), prefix)) continue;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    struct stat named {};
    if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &opened) != 0 ||
        !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid() || ::lstat(path.c_str(), &named) != 0 ||
        !SameFile(opened, named)) {
      continue;
    }
    ::unlink(path.c_str());
  }
}

// A temporary file of a live replacement: the descriptor it is written through, and a second
// one that holds its lock until after the rename (a close of the first, which may report a
// delayed write error, must not let the lock go early).
struct Temporary {
  std::string path;
  FileDescriptor write{-1};
  FileDescriptor lock{-1};
};

// Creates a new temporary file for name in folder with the given mode, as the umask allows, and
// locks it. False when none could be made.
bool CreateTemporary(const fs::path& folder, const fs::path& name, mode_t mode, Temporary& temporary) {
  std::random_device entropy;
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string entry = TemporaryPrefix(name);
    for (std::size_t i = 0; i < kTemporarySuffix; ++i) entry += kNameCharacters[pick(entropy)];
    temporary.path = (folder / entry).string();
    FileDescriptor write(::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (write.get() < 0 && errno == EEXIST) continue;
    if (write.get() < 0) return false;
    FileDescriptor lock(::open(temporary.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // Another save's clean-up may have taken it between the making and the lock: then anew.
    struct stat opened {};
    struct stat named {};
    if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(lock.get(), &opened) != 0 ||
        ::lstat(temporary.path.c_str(), &named) != 0 || !SameFile(opened, named)) {
      continue;
    }
    temporary.write = std::move(write);
    temporary.lock = std::move(lock);
    return true;
  }
  return false;
}

// Gives the temporary file the kept file's owner, group and permission bits. False when the
// owner or the group cannot be given (another user's file): the file is then not replaced,
// since a replacement would take it from its owner.
bool KeepOwnerAndMode(int fd, const struct stat& kept) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  if ((made.st_uid != kept.st_uid || made.st_gid != kept.st_gid) && ::fchown(fd, kept.st_uid, kept.st_gid) != 0) {
    return false;
  }
  // The umask may have taken bits of the kept mode, and a chown takes set-id bits.
  return ::fchmod(fd, kept.st_mode & 07777) == 0;
}

}  // namespace

FileRead ReadRegularFile(const fs::path& file, std::size_t limit) {
  const auto failed = [] {
    return FileRead{errno == ENOENT ? FileRead::State::kMissing : FileRead::State::kUnreadable, {}};
  };
  const auto unreadable = [] { return FileRead{FileRead::State::kUnreadable, {}}; };
  // Look before opening: opening a FIFO or a device can block or act on the device.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return failed();
  if (!IsRegularWithin(info, limit)) return unreadable();
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return failed();
  // What was opened may not be what was looked at.
  if (::fstat(fd.get(), &info) != 0 || !IsRegularWithin(info, limit)) return unreadable();

  FileRead read{FileRead::State::kRead, std::string(static_cast<std::size_t>(info.st_size) + 1, '\0')};
  std::size_t size = 0;
  for (;;) {
    if (size == read.bytes.size()) {
      if (size > limit) return unreadable();  // it grew past the limit
      read.bytes.resize(std::min(limit + 1, size * 2 + 1));
    }
    const ssize_t n = ::read(fd.get(), read.bytes.data() + size, read.bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable();
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (size > limit) return unreadable();
  read.bytes.resize(size);
  return read;
}

bool ReplaceFileContents(const fs::path& file, const std::string& contents) {
  const std::optional<fs::path> target = FollowLinks(file);
  if (!target || target->filename().empty()) return false;
  const fs::path folder = target->parent_path().empty() ? fs::path(".") : target->parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return false;

  std::optional<struct stat> kept;
  struct stat info {};
  if (::lstat(target->c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || ::access(target->c_str(), W_OK) != 0) return false;
    kept = info;
  } else if (errno != ENOENT) {
    return false;
  }

  RemoveLeftovers(folder, target->filename());
  Temporary temporary;
  if (!CreateTemporary(folder, target->filename(), kept ? kept->st_mode & 07777 : 0666, temporary)) return false;
  // A new file's owner and mode are the user's and the umask's to set.
  const bool written = (!kept || KeepOwnerAndMode(temporary.write.get(), *kept)) &&
                       WriteAll(temporary.write.get(), contents) && ::fsync(temporary.write.get()) == 0 &&
                       temporary.write.Close() && ::rename(temporary.path.c_str(), target->c_str()) == 0;
  if (!written) {
    ::unlink(temporary.path.c_str());
    return false;
  }
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());  // makes the rename itself durable
  return true;
}

}  // namespace mxq
