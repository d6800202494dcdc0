// Whole-file reads and crash-safe whole-file replacement.
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::optional<std::string> ReadFileContents(const fs::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::string contents;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return contents;
    contents.append(chunk, static_cast<std::size_t>(n));
  }
}

bool IsMissingFile(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) != 0 && errno == ENOENT;
}

bool ReplaceFileContents(const fs::path& file, const std::string& contents) {
  const std::optional<fs::path> target = FollowLinks(file);
  if (!target) return false;
  const fs::path folder = target->parent_path().empty() ? fs::path(".") : target->parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return false;

  mode_t mode = NewFileMode();
  struct stat info {};
  if (::stat(target->c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || ::access(target->c_str(), W_OK) != 0) return false;
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }

  std::string name = ".";
  name.append(target->filename().string()).append(".XXXXXX");
  std::string temporary = (folder / name).string();
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  const bool written = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), contents) &&
                       ::fsync(fd.get()) == 0 && fd.Close() &&
                       ::rename(temporary.c_str(), target->c_str()) == 0;
  if (!written) {
    ::unlink(temporary.c_str());
    return false;
  }
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());  // makes the rename itself durable
  return true;
}

}  // namespace mxq
