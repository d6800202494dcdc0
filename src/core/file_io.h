// Whole-file reads that never block, and crash-safe whole-file replacement, on POSIX file calls.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace mxq {

// A generous bound for a file read whole: the settings file holds a few hundred bytes.
inline constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

struct FileRead {
  enum class State {
    kRead,        // bytes holds the whole file
    kMissing,     // nothing stands at the path (a dangling symbolic link counts as missing)
    kUnreadable,  // no regular file, larger than the limit, or no permission
  };
  State state = State::kMissing;
  std::string bytes;
};

// Reads a regular file, at most limit bytes of it, following symbolic links. Never blocks and
// never reads anything else: a FIFO, a device, a socket or a folder is unreadable.
FileRead ReadRegularFile(const std::filesystem::path& file, std::size_t limit = kMaxFileSize);

// Replaces the file's bytes so that a crash, a full disk or a kill at any moment leaves either
// the old file or the new one: the bytes go to a temporary file ".<name>.XXXXXX" in the same
// folder, are flushed, and the temporary file is renamed over the old one. Temporary files of
// that naming left by an earlier, killed replacement are removed first; those of a replacement
// that still runs (it holds a lock on its own) are left alone. A symbolic link is followed and
// stays a link; an existing file keeps its owner, group and permission bits (where the owner or
// the group cannot be kept, the file is not replaced), a new one gets those that the umask
// allows; a missing folder is made. Only a regular file, or nothing, is replaced. False when the
// file could not be replaced; the old file is then untouched.
bool ReplaceFileContents(const std::filesystem::path& file, const std::string& contents);

}  // namespace mxq
