// What the command line asks of the saver beyond the setup test: settings for this run only, a
// window to draw in, or a text to print. Every option may be written with two dashes or one, and
// its value as the next word or after "=" (--num-bugs=20). A word with two dashes that is no
// option is an error; other words are no concern of the options and are left alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/settings.h"
#include "system/command_line.h"

namespace mxq {

// A command line the saver cannot run with; the message names the word.
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

// The options that are no setting, declared once beside the settings table: parsing, --help and
// the manual page follow it.
struct ProgramOption {
  enum class Id { kRoot, kWindowId, kDefaults, kIdle, kEnd, kHelp, kVersion };
  Id id;
  std::string_view name;       // without its dashes
  std::string_view valueName;  // empty for an option that takes no value
  std::string_view help;       // one sentence without its full stop
};

inline constexpr ProgramOption kProgramOptions[] = {
    {ProgramOption::Id::kRoot, "root", "",
     "draw in the window that $XSCREENSAVER_WINDOW names, or on the root window; the daemon that started the saver "
     "ends it"},
    {ProgramOption::Id::kWindowId, "window-id", "ID", "draw in window ID (hexadecimal after 0x, or decimal)"},
    {ProgramOption::Id::kDefaults, "defaults", "",
     "start from the built-in defaults, not the settings file: the options given then say all that is drawn "
     "(as xscreensaver's settings program expects)"},
    {ProgramOption::Id::kIdle, "idle", "SECONDS",
     "stay on this desktop and run the saver each time it has been idle for SECONDS (1 to 86400), never while an "
     "application holds the screen saver off"},
    {ProgramOption::Id::kEnd, "end", "",
     "end the saver that runs on this desktop, if one does, and return once it has gone: for a locker started next "
     "(mxq --end; swaylock)"},
    {ProgramOption::Id::kHelp, "help", "", "print this text and end"},
    {ProgramOption::Id::kVersion, "version", "", "print the version and end"},
};

struct SaverOptions {
  enum class Request { kRun, kEnd, kHelp, kVersion };

  // Settings that override the file's for this run; they never reach the file.
  struct Override {
    std::int16_t Settings::*field;
    std::int16_t value;
  };

  Request request = Request::kRun;
  std::vector<Override> overrides;      // in the order given: a later one wins
  bool root = false;                    // --root: the daemon's window, else the root window
  std::optional<std::string> windowId;  // --window-id ID, as given
  bool defaults = false;                // --defaults: the settings file is not read
  std::optional<int> idleSeconds;       // --idle SECONDS: the idle watcher

  void ApplyTo(Settings& settings) const;
  bool Hosted() const { return root || windowId.has_value(); }

  // The settings a run draws with: the file's (the defaults with --defaults), these options on
  // top; in setup mode (setupMode) the file's alone, which the dialog shows and saves.
  Settings SettingsFor(const std::filesystem::path& file, bool setupMode) const;
};

// What a run of the program does, decided once from its command line and its options; every
// entry switches on it. --help and --version win over everything, then --end, then "/c" as the
// first word.
enum class RunKind {
  kSaver,        // the saver: windows of its own, or a daemon's window
  kIdleWatcher,  // --idle SECONDS
  kEnd,          // --end: the running saver ended
  kSetup,        // the setup dialog
  kHelp,
  kVersion,
};
RunKind KindOfRun(const CommandLine& commandLine, const SaverOptions& options);

// The longest idle time --idle takes, in seconds: a day.
inline constexpr int kLongestIdle = 86400;

// Throws UsageError for an unknown word with two dashes, a value that is no integer text (for
// --idle: no whole number of seconds from 1 to kLongestIdle), a missing value, or a value given
// to an option that takes none.
SaverOptions ParseSaverOptions(const CommandLine& commandLine);

// The same for a program's entry: a UsageError is its one line on standard error, and nothing.
std::optional<SaverOptions> ReadSaverOptions(const CommandLine& commandLine);

// A window id as daemons write it: hexadecimal after "0x" (xscreensaver) or decimal
// (xsecurelock), from 1 up to the 29 bits of an X resource id and beyond, to 2^31 - 1. Nothing
// for anything else, 0 included.
std::optional<std::uint32_t> ParseWindowId(std::string_view text);

// Where a hosted saver draws: the window that --window-id names, else the one in
// $XSCREENSAVER_WINDOW (given here), else the root window (nothing). Throws UsageError when the
// id given is no window id.
std::optional<std::uint32_t> HostWindowId(const SaverOptions& options, const char* xscreensaverWindow);

// One option as --help and the manual page list it: what is typed, and what it does.
struct OptionEntry {
  std::string term;  // "--num-bugs N", "--trails"
  std::string text;  // one sentence without its full stop
};

// Every option, settings and program options alike, in the order --help lists them.
std::vector<OptionEntry> OptionEntries();

// The text of --help: no line over 80 columns.
std::string UsageText();

}  // namespace mxq
