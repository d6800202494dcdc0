// Whole-file reads and crash-safe whole-file replacement, on POSIX file calls.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mxq {

// The file's bytes, or nothing when it is missing or cannot be read (a folder, no permission).
std::optional<std::string> ReadFileContents(const std::filesystem::path& file);

// True when nothing stands at the path (a dangling symbolic link counts as missing).
bool IsMissingFile(const std::filesystem::path& file);

// Replaces the file's bytes so that a crash, a full disk or a kill at any moment leaves either
// the old file or the new one: the bytes go to a temporary file in the same folder, are flushed,
// and the temporary file is renamed over the old one. A symbolic link is followed and stays a
// link; an existing file keeps its permission bits; a missing folder is made. False when the
// file could not be replaced; the old file is then untouched.
bool ReplaceFileContents(const std::filesystem::path& file, const std::string& contents);

}  // namespace mxq
