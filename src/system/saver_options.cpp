// The saver's options, read from the command line's words.
#include "system/saver_options.h"

#include <cstdio>

#include "core/integer_text.h"

namespace mxq {

namespace {

// The option's name without its dashes, or nothing when the word is no option.
std::optional<std::string_view> OptionName(std::string_view word) {
  if (word.substr(0, 2) == "--") return word.substr(2);
  if (word.substr(0, 1) == "-") return word.substr(1);
  return std::nullopt;
}

std::string Dashed(std::string_view name) { return "--" + std::string(name); }

}  // namespace

void SaverOptions::ApplyTo(Settings& settings) const {
  for (const Override& override : overrides) settings.*override.field = override.value;
}

SaverOptions ParseSaverOptions(const CommandLine& commandLine) {
  SaverOptions options;
  for (int n = 1;; ++n) {
    const std::string word = commandLine.CommandParam(n);
    if (word.empty()) break;
    const std::optional<std::string_view> name = OptionName(word);
    if (!name) continue;
    const auto value = [&]() {
      const std::string text = commandLine.CommandParam(++n);
      if (text.empty()) throw UsageError(Dashed(*name) + " needs a value");
      return text;
    };
    if (*name == "help") {
      options.request = SaverOptions::Request::kHelp;
    } else if (*name == "version") {
      if (options.request == SaverOptions::Request::kRun) options.request = SaverOptions::Request::kVersion;
    } else if (*name == "root") {
      options.root = true;
    } else if (*name == "window-id") {
      options.windowId = value();
    } else {
      for (const SettingInfo& info : kSettingTable) {
        if (info.kind == SettingInfo::Kind::kSwitch) {
          if (*name == info.option) options.overrides.push_back({info.field, 1});
          if (*name == "no-" + std::string(info.option)) options.overrides.push_back({info.field, 0});
        } else if (*name == info.option) {
          const std::string text = value();
          const std::optional<std::int32_t> number = ScanInteger(text);
          if (!number) throw UsageError(Dashed(*name) + ": '" + text + "' is not a valid integer value");
          options.overrides.push_back({info.field, Low16(*number)});
        }
      }
    }
  }
  return options;
}

std::optional<std::uint32_t> ParseWindowId(std::string_view text) {
  // Integer text, with "0x" for its "$", and no blanks or sign: an X resource id has 29 bits, so
  // every window id is a positive 32-bit value.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string integerText = hex ? "$" : "";
  integerText.append(hex ? text.substr(2) : text);
  const std::optional<std::int32_t> id = ScanInteger(integerText);
  if (!id || *id <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(*id);
}

std::optional<std::uint32_t> HostWindowId(const SaverOptions& options, const char* xscreensaverWindow) {
  std::string given;
  if (options.windowId) {
    given = *options.windowId;
  } else if (options.root && xscreensaverWindow != nullptr && xscreensaverWindow[0] != '\0') {
    given = xscreensaverWindow;
  } else {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> id = ParseWindowId(given);
  if (!id) throw UsageError("'" + given + "' is not a window id");
  return id;
}

std::string UsageText() {
  std::string text =
      "Usage: mxq [/c] [OPTION]...\n"
      "A swarm of coloured bugs crawls over a black screen until a key, a click or a move of the\n"
      "mouse ends it. The settings come from $XDG_CONFIG_HOME/WUBL.INI; options override them for\n"
      "this run only.\n"
      "\n"
      "  /c                   as the first word: open the setup dialog, which saves the settings\n"
      "  --root               draw in the window that $XSCREENSAVER_WINDOW names, or on the root\n"
      "                       window; the daemon that started the saver ends it\n"
      "  --window-id ID       draw in window ID (hexadecimal after 0x, or decimal)\n";
  for (const SettingInfo& info : kSettingTable) {
    char line[160];
    if (info.kind == SettingInfo::Kind::kSwitch) {
      const std::string both = Dashed(info.option) + ", --no-" + std::string(info.option);
      std::snprintf(line, sizeof line, "  %-20s %.*s (default: %s)\n", both.c_str(),
                    static_cast<int>(info.description.size()), info.description.data(),
                    DefaultOf(info, Settings{}.BugLength) != 0 ? "on" : "off");
    } else {
      const std::string option = Dashed(info.option) + " N";
      std::string range = info.low == INT16_MIN ? std::string("any") :
                          std::to_string(info.low) + " to " + (info.followsLength ? std::string("bug length - 1")
                                                                                 : std::to_string(info.high));
      std::snprintf(line, sizeof line, "  %-20s %.*s (default %d; setup range %s)\n", option.c_str(),
                    static_cast<int>(info.description.size()), info.description.data(),
                    DefaultOf(info, Settings{}.BugLength), range.c_str());
    }
    text += line;
  }
  text +=
      "  --help               print this text\n"
      "  --version            print the version\n"
      "Each option may also be written with one dash.\n";
  return text;
}

}  // namespace mxq
