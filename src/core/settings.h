// The saver's six settings and the settings file that holds them between runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mxq {

struct Settings {
  std::int16_t NumBugs = 8;     // how many bugs crawl
  std::int16_t BugThick = 9;    // pen width of a bug's line, pixels
  std::int16_t BugLength = 9;   // spread of one step, pixels
  std::int16_t BugSpeed = 8;    // lean toward the target
  std::int16_t BugTrails = 0;   // 0: wipe every tick; anything else keeps the trails
  std::int16_t BugBounce = 5;   // collision reaction factor

  bool operator==(const Settings&) const = default;
};

inline constexpr std::string_view kSettingsFileName = "WUBL.INI";
inline constexpr std::string_view kSettingsSection = "Options";

// $XDG_CONFIG_HOME/WUBL.INI, with $HOME/.config when that is unset, empty or not absolute.
std::filesystem::path SettingsFilePath();

// The settings-file accessor: holds the file's path and nothing else; every call reads or
// writes the file afresh.
class IniFile {
 public:
  explicit IniFile(std::filesystem::path file) : file_(std::move(file)) {}

  // The key's value as integer text, where "0x" or "0X" at the very start also means
  // hexadecimal; fallback when the key is missing or its text is no integer text.
  std::int32_t ReadIntegerKey(std::string_view section, std::string_view key, std::int32_t fallback) const;

  // Writes the value in decimal. Throws Exception "Unable to write to <file name>".
  void WriteIntegerKey(std::string_view section, std::string_view key, std::int32_t value);

 private:
  std::filesystem::path file_;
};

// Fills every field from the file; a key that is missing or unreadable gives its default
// (BugSpeed's default is BugLength - 1, from the BugLength just loaded). Never fails.
void LoadSettings(Settings& settings, const std::filesystem::path& file);

// Writes the six keys in order; throws Exception at the first that cannot be written, and
// writes none after it.
void SaveSettings(const Settings& settings, const std::filesystem::path& file);

}  // namespace mxq
