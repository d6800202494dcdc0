// Whole-file reads that never block, and crash-safe whole-file replacement.
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

namespace mxq {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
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

// Removes the user's own temporary files for name that a killed replacement left in folder.
void RemoveLeftovers(const fs::path& folder, const fs::path& name) {
  const std::string prefix = TemporaryPrefix(name);
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const fs::path path = entry->path();
    struct stat info {};
    if (IsTemporaryName(path.filename().string(), prefix) && ::lstat(path.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
      ::unlink(path.c_str());
    }
  }
}

// Creates a new temporary file for name in folder with the given mode, as the umask allows.
// Fills in its path; -1 when none could be made.
int CreateTemporary(const fs::path& folder, const fs::path& name, mode_t mode, std::string& path) {
  std::random_device entropy;
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string entry = TemporaryPrefix(name);
    for (std::size_t i = 0; i < kTemporarySuffix; ++i) entry += kNameCharacters[pick(entropy)];
    path = (folder / entry).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

FileRead ReadRegularFile(const fs::path& file, std::size_t limit) {
  const auto failed = [] { return FileRead{errno == ENOENT ? FileRead::State::kMissing : FileRead::State::kUnreadable, {}}; };
  const FileRead kUnreadable{FileRead::State::kUnreadable, {}};
  // Look before opening: opening a FIFO or a device can block or act on the device.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return failed();
  if (!IsRegularWithin(info, limit)) return kUnreadable;
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return failed();
  // What was opened may not be what was looked at.
  if (::fstat(fd.get(), &info) != 0 || !IsRegularWithin(info, limit)) return kUnreadable;

  FileRead read{FileRead::State::kRead, std::string(static_cast<std::size_t>(info.st_size) + 1, '\0')};
  std::size_t size = 0;
  for (;;) {
    if (size == read.bytes.size()) {
      if (size > limit) return kUnreadable;  // it grew past the limit
      read.bytes.resize(std::min(limit + 1, size * 2 + 1));
    }
    const ssize_t n = ::read(fd.get(), read.bytes.data() + size, read.bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kUnreadable;
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (size > limit) return kUnreadable;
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

  std::optional<mode_t> keptMode;
  struct stat info {};
  if (::lstat(target->c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || ::access(target->c_str(), W_OK) != 0) return false;
    keptMode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }

  RemoveLeftovers(folder, target->filename());
  std::string temporary;
  FileDescriptor fd(CreateTemporary(folder, target->filename(), keptMode.value_or(0666), temporary));
  if (fd.get() < 0) return false;
  // The umask may have taken bits of a kept mode; a new file's mode is the umask's to set.
  const bool written = (!keptMode || ::fchmod(fd.get(), *keptMode) == 0) && WriteAll(fd.get(), contents) &&
                       ::fsync(fd.get()) == 0 && fd.Close() && ::rename(temporary.c_str(), target->c_str()) == 0;
  if (!written) {
    ::unlink(temporary.c_str());
    return false;
  }
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());  // makes the rename itself durable
  return true;
}

}  // namespace mxq
