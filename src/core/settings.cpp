// The settings: defaults, loading and saving.
#include "core/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/integer_text.h"
#include "core/profile_file.h"

namespace mxq {

namespace {

// Names reach the file cut to this many characters.
constexpr std::size_t kMaxName = 127;

std::string_view Cut(std::string_view name) { return name.substr(0, kMaxName); }

}  // namespace

std::filesystem::path SettingsFilePath() {
  const auto absolute = [](const char* folder) { return folder != nullptr && folder[0] == '/'; };
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (absolute(configHome)) return std::filesystem::path(configHome) / kSettingsFileName;
  const char* home = std::getenv("HOME");
  if (!absolute(home)) {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (!absolute(home)) return {};
  return std::filesystem::path(home) / ".config" / kSettingsFileName;
}

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {
  FileRead read;
  if (!file_.empty()) read = ReadRegularFile(file_);
  replaceable_ = read.state != FileRead::State::kUnreadable;
  text_ = std::move(read.bytes);
}

std::int32_t IniFile::ReadIntegerKey(std::string_view section, std::string_view key,
                                     std::int32_t fallback) const {
  std::string text = ProfileValue(text_, Cut(section), Cut(key));
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "$");
  return ParseIntegerOr(text, fallback);
}

void IniFile::WriteIntegerKey(std::string_view section, std::string_view key, std::int32_t value) {
  text_ = ProfileWithValue(text_, Cut(section), Cut(key), FormatInteger(value));
}

void IniFile::UpdateFile() {
  if (file_.empty() || !replaceable_ || !ReplaceFileContents(file_, text_)) {
    throw Exception("Unable to write to " + std::string(kSettingsFileName));
  }
}

void LoadSettings(Settings& settings, const std::filesystem::path& file) {
  const IniFile ini(file);
  const auto read = [&](std::string_view key, std::int32_t fallback) {
    return Low16(ini.ReadIntegerKey(kSettingsSection, key, fallback));
  };
  settings.NumBugs = read("NumBugs", 8);
  settings.BugThick = read("BugThick", 9);
  settings.BugLength = read("BugLength", 9);
  settings.BugSpeed = read("BugSpeed", Low16(settings.BugLength - 1));
  settings.BugTrails = read("BugTrails", 0);
  settings.BugBounce = read("BugBounce", 5);
}

void SaveSettings(const Settings& settings, const std::filesystem::path& file) {
  IniFile ini(file);
  ini.WriteIntegerKey(kSettingsSection, "NumBugs", settings.NumBugs);
  ini.WriteIntegerKey(kSettingsSection, "BugThick", settings.BugThick);
  ini.WriteIntegerKey(kSettingsSection, "BugLength", settings.BugLength);
  ini.WriteIntegerKey(kSettingsSection, "BugSpeed", settings.BugSpeed);
  ini.WriteIntegerKey(kSettingsSection, "BugTrails", settings.BugTrails);
  ini.WriteIntegerKey(kSettingsSection, "BugBounce", settings.BugBounce);
  ini.UpdateFile();
}

}  // namespace mxq
