// What the command line asks of the saver beyond the setup test: settings for this run only, a
// window to draw in, or a text to print. Every option may be written with two dashes or one;
// words that are no option are left alone, as they always were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/settings.h"
#include "system/command_line.h"

namespace mxq {

// A command line the saver cannot run with; the message names the option.
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

struct SaverOptions {
  enum class Request { kRun, kHelp, kVersion };

  // Settings that override the file's for this run; they never reach the file.
  struct Override {
    std::int16_t Settings::*field;
    std::int16_t value;
  };

  Request request = Request::kRun;
  std::vector<Override> overrides;       // in the order given: a later one wins
  bool root = false;                      // --root: the daemon's window, else the root window
  std::optional<std::string> windowId;   // --window-id ID, as given

  void ApplyTo(Settings& settings) const;
  bool Hosted() const { return root || windowId.has_value(); }
};

// Throws UsageError for a value that is no integer text, or a missing one.
SaverOptions ParseSaverOptions(const CommandLine& commandLine);

// A window id as daemons write it: hexadecimal after "0x" (xscreensaver) or decimal
// (xsecurelock), from 1 up to the 29 bits of an X resource id and beyond, to 2^31 - 1. Nothing
// for anything else, 0 included.
std::optional<std::uint32_t> ParseWindowId(std::string_view text);

// Where a hosted saver draws: the window that --window-id names, else the one in
// $XSCREENSAVER_WINDOW (given here), else the root window (nothing). Throws UsageError when the
// id given is no window id.
std::optional<std::uint32_t> HostWindowId(const SaverOptions& options, const char* xscreensaverWindow);

// The text of --help, its options and settings from the settings table.
std::string UsageText();

}  // namespace mxq
