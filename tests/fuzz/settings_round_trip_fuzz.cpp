// Settings loaded from a file of arbitrary bytes, saved, and loaded again: the values read back,
// every line but the six keys' own stays as it was, the file keeps its mode, and no other file
// is left in its folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/settings.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKeys[] = {"numbugs", "bugthick", "buglength", "bugspeed", "bugtrails", "bugbounce"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct Lines {
  std::vector<std::string> others;  // without their line ends
  bool hasOptions = false;
};

// The file's lines, less the six keys' lines in its first [Options] section.
Lines OtherLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Lines lines;
  enum { kBefore, kIn, kAfter } options = kBefore;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    const std::string_view content = Trim(line);
    if (!content.empty() && content.front() == '[') {
      const std::string_view inside = content.substr(1);
      const bool isOptions = Lower(Trim(inside.substr(0, inside.find(']')))) == "options";
      options = options == kBefore && isOptions ? kIn : (options == kBefore ? kBefore : kAfter);
    } else if (options == kIn && !content.empty() && content.front() != ';' &&
               content.find('=') != std::string_view::npos) {
      const std::string name = Lower(Trim(content.substr(0, content.find('='))));
      if (std::find(std::begin(kKeys), std::end(kKeys), name) != std::end(kKeys)) continue;
    }
    lines.others.emplace_back(line);
  }
  lines.hasOptions = options != kBefore;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // tmpfs where there is one: the save flushes to disk.
  static const mxq::testing::TempDir folder;
  const fs::path file = folder / "WUBL.INI";
  const std::string before(reinterpret_cast<const char*>(data), size);
  mxq::testing::WriteText(file, before);
  ::chmod(file.c_str(), 0604);

  mxq::Settings loaded{1, 2, 3, 4, 5, 6};
  mxq::LoadSettings(loaded, file);
  mxq::SaveSettings(loaded, file);
  mxq::Settings again{};
  mxq::LoadSettings(again, file);
  if (!(again == loaded)) std::abort();

  const std::string after = mxq::testing::ReadText(file);
  const Lines old = OtherLines(before);
  Lines now = OtherLines(after);
  // A file without the section gets it as its last line.
  if (!old.hasOptions && (now.others.empty() || now.others.back() != "[Options]")) std::abort();
  if (!old.hasOptions) now.others.pop_back();
  if (now.others != old.others) std::abort();
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || (info.st_mode & 07777) != 0604) std::abort();
  if (std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()) != 1) std::abort();
  return 0;
}
