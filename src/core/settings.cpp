// The settings: defaults, loading and saving.
#include "core/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/integer_text.h"
#include "core/profile_file.h"

namespace mxq {

namespace {

// Names reach the file cut to this many characters.
constexpr std::size_t kMaxName = 127;

// Reads and writes both cut section and key names here, so an overlong name is still found under
// the form it was saved in.
std::string_view Cut(std::string_view name) { return name.substr(0, kMaxName); }

}  // namespace

std::filesystem::path SettingsFilePath() {
  const auto absolute = [](const char* folder) { return folder != nullptr && folder[0] == '/'; };
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (absolute(configHome)) return std::filesystem::path(configHome) / kSettingsFileName;
  const char* home = std::getenv("HOME");
  if (!absolute(home)) {
    // The password database is asked only when HOME is unset or relative; a user without an entry
    // leaves home null, which the next check turns into the empty path.
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (!absolute(home)) return {};
  return std::filesystem::path(home) / ".config" / kSettingsFileName;
}

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {
  FileRead read;
  if (!file_.empty()) read = ReadRegularFile(file_);
  // Remembers that a file was there but could not be read, so that UpdateFile does not overwrite
  // contents this object never saw.
  replaceable_ = read.state != FileRead::State::kUnreadable;
  text_ = std::move(read.bytes);
}

std::int32_t IniFile::ReadIntegerKey(std::string_view section, std::string_view key, std::int32_t fallback) const {
  // A missing key and text that is no integer both end as an empty optional, so one fallback
  // covers them.
  return ScanInteger(ProfileValue(text_, Cut(section), Cut(key)), HexPrefix::kDollarOr0x).value_or(fallback);
}

void IniFile::WriteIntegerKey(std::string_view section, std::string_view key, std::int32_t value) {
  text_ = ProfileWithValue(text_, Cut(section), Cut(key), FormatInteger(value));
}

void IniFile::UpdateFile() {
  // The checks run left to right, so the replacement is attempted only with a path and a file that
  // may be replaced.
  if (file_.empty() || !replaceable_ || !ReplaceFileContents(file_, text_)) {
    throw Exception("Unable to write to " + std::string(kSettingsFileName));
  }
}

const SettingInfo& InfoOf(std::int16_t Settings::*field) {
  for (const SettingInfo& info : kSettingTable) {
    if (info.field == field) return info;
  }
  throw std::logic_error("a field without a row in the settings table");
}

void LoadSettings(Settings& settings, const std::filesystem::path& file) {
  const IniFile ini(file);
  // In the table's order, so that BugSpeed's default comes from the BugLength just loaded.
  for (const SettingInfo& info : kSettingTable) {
    // With BugLength=12 in the file and no BugSpeed key, BugSpeed becomes 11. Values wider than 16
    // bits keep their low half: 70000 is stored as 4464.
    settings.*info.field = Low16(ini.ReadIntegerKey(kSettingsSection, info.key, DefaultOf(info, settings.BugLength)));
  }
}

void SaveSettings(const Settings& settings, const std::filesystem::path& file) {
  // Starts from the file's present text, so the six keys are set in what is already there.
  IniFile ini(file);
  for (const SettingInfo& info : kSettingTable) ini.WriteIntegerKey(kSettingsSection, info.key, settings.*info.field);
  ini.UpdateFile();
}

}  // namespace mxq
