// The saver's six settings and the settings file that holds them between runs.
#pragma once

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/integer_text.h"

namespace mxq {

// The most bugs a swarm draws, whatever NumBugs says; also the dialog's upper bound.
inline constexpr std::int16_t kMaxBugs = 200;

struct Settings {
  std::int16_t NumBugs = 8;    // how many bugs crawl
  std::int16_t BugThick = 9;   // pen width of a bug's line, pixels
  std::int16_t BugLength = 9;  // spread of one step, pixels
  std::int16_t BugSpeed = 8;   // lean toward the target
  std::int16_t BugTrails = 0;  // 0: wipe every tick; anything else keeps the trails
  std::int16_t BugBounce = 5;  // collision reaction factor

  bool operator==(const Settings&) const = default;
};
static_assert(Settings{}.BugSpeed == Settings{}.BugLength - 1, "BugSpeed's default follows BugLength");

// One setting as every part of the program knows it. The table below declares each setting
// once; loading, saving, the command line, the dialog's bounds and the usage text follow it.
struct SettingInfo {
  enum class Kind {
    kNumber,  // any 16-bit value; "--option N" on the command line
    kSwitch,  // 0 off, anything else on; "--option" and "--no-option", and a check box storing 1 or 0
  };
  std::string_view key;           // in the settings file, and the field's name
  std::int16_t Settings::*field;  // its default is the field's in Settings{}
  bool followsLength;             // the default, and the dialog's upper bound, is BugLength - 1
  Kind kind;
  std::string_view option;  // without its dashes
  std::int16_t low;         // the dialog's range; a spin button steps within it
  std::int16_t high;
  std::string_view label;  // the dialog's caption
  std::string_view description;
};

inline constexpr SettingInfo kSettingTable[] = {
    {"NumBugs", &Settings::NumBugs, false, SettingInfo::Kind::kNumber, "num-bugs", 1, kMaxBugs, "Number of Bugs",
     "how many bugs crawl (at most 200 are drawn)"},
    {"BugThick", &Settings::BugThick, false, SettingInfo::Kind::kNumber, "bug-thick", 1, 100, "Bug Thickness",
     "the width of a bug's line, in pixels"},
    {"BugLength", &Settings::BugLength, false, SettingInfo::Kind::kNumber, "bug-length", 2, 20, "Bug Length",
     "the spread of one step, in pixels"},
    {"BugSpeed", &Settings::BugSpeed, true, SettingInfo::Kind::kNumber, "bug-speed", 1, 19, "Bug Speed",
     "how strongly a bug leans toward the target; below the bug length"},
    {"BugTrails", &Settings::BugTrails, false, SettingInfo::Kind::kSwitch, "trails", 0, 1, "Show Trails",
     "keep what the bugs draw instead of wiping it every frame"},
    {"BugBounce", &Settings::BugBounce, false, SettingInfo::Kind::kNumber, "bug-bounce", INT16_MIN, INT16_MAX,
     "Collision Reaction", "how far a bug jumps back when its step lands on something drawn"},
};

// The setting's default, given the BugLength that applies.
constexpr std::int16_t DefaultOf(const SettingInfo& info, std::int16_t bugLength) {
  return info.followsLength ? Low16(bugLength - 1) : Settings{}.*info.field;
}

// The table's row for the field.
const SettingInfo& InfoOf(std::int16_t Settings::*field);

inline constexpr std::string_view kSettingsFileName = "WUBL.INI";
inline constexpr std::string_view kSettingsSection = "Options";

// $XDG_CONFIG_HOME/WUBL.INI; else $HOME/.config/WUBL.INI; else the same under the home folder
// that the password database gives. Each of them counts only when it is an absolute path; with
// none, the empty path: there is no place for the file.
std::filesystem::path SettingsFilePath();

// The settings-file accessor. It reads the file once, when it is made, and answers every read
// from what it read; writes change only that text, until UpdateFile replaces the file with it
// in one step. So a save of several keys is all or nothing.
class IniFile {
 public:
  // Reads the file. One that is missing or unreadable (not a regular file, too large, no
  // permission) holds no keys. The empty path is a file that is missing and cannot be made.
  explicit IniFile(std::filesystem::path file);

  // The key's value as integer text, where "0x" or "0X" at the very start also means
  // hexadecimal; fallback when the key is missing or its text is no integer text.
  std::int32_t ReadIntegerKey(std::string_view section, std::string_view key, std::int32_t fallback) const;

  // Sets the key to the value in decimal, in the text held; the file does not change yet.
  void WriteIntegerKey(std::string_view section, std::string_view key, std::int32_t value);

  // Replaces the file with the text held. Throws Exception "Unable to write to <file name>"
  // when it cannot, and then the file stays as it was; a file that was there but could not be
  // read is never replaced.
  void UpdateFile();

 private:
  std::filesystem::path file_;
  bool replaceable_;  // missing, or read whole
  std::string text_;
};

// Fills every field from the file, read once; a key that is missing or unreadable gives its
// default (BugSpeed's default is BugLength - 1, from the BugLength just loaded). Never fails.
void LoadSettings(Settings& settings, const std::filesystem::path& file);

// Writes the six keys, in order, into one replacement of the file: all of them or, when it
// throws Exception, none.
void SaveSettings(const Settings& settings, const std::filesystem::path& file);

}  // namespace mxq
