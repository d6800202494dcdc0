// The saver's options, read from the command line's words.
#include "system/saver_options.h"

#include <algorithm>

#include "core/integer_text.h"
#include "system/exit_codes.h"
#include "system/messages.h"

namespace mxq {

namespace {

// A word read as an option: its name without dashes, and the value written after "=", if any.
struct OptionWord {
  bool twoDashes;
  std::string_view name;
  // Missing and empty differ: "--idle=" holds an empty value, which counts as given but is then
  // refused as missing.
  std::optional<std::string_view> value;
};

// Nothing when the word is no option at all (no dash, or a lone dash).
std::optional<OptionWord> ReadOptionWord(std::string_view word) {
  // A bare "--" passes as an option with an empty name, while a lone "-" fails the size test
  // below.
  const bool twoDashes = word.substr(0, 2) == "--";
  if (!twoDashes && (word.size() < 2 || word[0] != '-')) return std::nullopt;
  // The views point into the caller's text, so that string must outlive the OptionWord.
  OptionWord option{twoDashes, word.substr(twoDashes ? 2 : 1), std::nullopt};
  // Only the first "=" splits. For "--num-bugs=20" it is at 8 in the name, giving value "20" and
  // name "num-bugs". The value is cut first, because the next step shortens the name it comes
  // from.
  if (const std::size_t equals = option.name.find('='); equals != std::string_view::npos) {
    option.value = option.name.substr(equals + 1);
    option.name = option.name.substr(0, equals);
  }
  return option;
}

std::string Dashed(std::string_view name) { return "--" + std::string(name); }

// "; setup range 1 to 200", or nothing for a setting that takes any value.
std::string SetupRange(const SettingInfo& info) {
  // INT16_MIN as the lower bound marks a setting without a range.
  if (info.low == INT16_MIN) return "";
  // Where the upper bound follows the bug length there is no fixed number to print, so the rule is
  // given in words.
  return "; setup range " + std::to_string(info.low) + " to " +
         (info.followsLength ? std::string("bug length - 1") : std::to_string(info.high));
}

// The bug length comes from a fresh Settings, so the help shows the same defaults whatever the
// settings file holds.
std::int16_t DefaultValue(const SettingInfo& info) { return DefaultOf(info, Settings{}.BugLength); }

// Appends "  TERM  TEXT." with TEXT from column 20, wrapped to 80 columns; a term too long for its
// column gets a line of its own.
void AppendEntry(std::string& text, const OptionEntry& entry) {
  constexpr std::size_t kColumn = 20, kWidth = 80;
  std::string line = "  " + entry.term;
  // At least two blanks must separate term and text, so a term of up to 16 characters shares the
  // line: "  --trails" has 10 and gets 10 blanks more. From 17 on, the text starts on the next
  // line.
  line += line.size() + 2 <= kColumn ? std::string(kColumn - line.size(), ' ') : "\n" + std::string(kColumn, ' ');
  // Width is measured from the last line break, not from the start of the entry.
  std::size_t lineStart = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
  const std::string sentence = entry.text + ".";
  std::size_t at = 0;
  bool first = true;
  while (at < sentence.size()) {
    std::size_t end = sentence.find(' ', at);
    if (end == std::string::npos) end = sentence.size();
    const std::string_view word(sentence.data() + at, end - at);
    // The 1 is the blank before the word: at 75 columns a word of 4 letters still fits (80), one
    // of 5 wraps. A word is never split, so one longer than 60 would pass the margin.
    if (!first && line.size() - lineStart + 1 + word.size() > kWidth) {
      line += "\n" + std::string(kColumn, ' ');
      lineStart = line.size() - kColumn;
    } else if (!first) {
      line += ' ';
    }
    line += word;
    first = false;
    // Steps over the blank; after the last word this lies past the end and stops the loop.
    at = end + 1;
  }
  text += line + "\n";
}

}  // namespace

void SaverOptions::ApplyTo(Settings& settings) const {
  for (const Override& override : overrides) settings.*override.field = override.value;
}

Settings SaverOptions::SettingsFor(const std::filesystem::path& file, bool setupMode) const {
  Settings settings;
  // Loading comes before the overrides, or the file would replace them. Setup mode reads the file
  // even with --defaults and skips the overrides, since the dialog would otherwise save values
  // meant for one run.
  if (setupMode || !defaults) LoadSettings(settings, file);
  if (!setupMode) ApplyTo(settings);
  return settings;
}

SaverOptions ParseSaverOptions(const CommandLine& commandLine) {
  SaverOptions options;
  for (int n = 1;; ++n) {
    // Kept as a string for the whole pass, because the option's views point into it.
    const std::string word = commandLine.CommandParam(n);
    if (word.empty()) break;
    const std::optional<OptionWord> option = ReadOptionWord(word);
    if (!option) continue;
    const std::string dashed = Dashed(option->name);
    const auto value = [&]() -> std::string {
      // Without "=", advancing n consumes the next word, so the loop does not read it again as an
      // option. That word is taken even if it starts with a dash, which lets a negative number
      // follow.
      std::string text = option->value ? std::string(*option->value) : commandLine.CommandParam(++n);
      if (text.empty()) throw UsageError(dashed + " needs a value");
      return text;
    };
    const auto noValue = [&] {
      // Tests for presence, not content, so "--root=" is refused as well.
      if (option->value) throw UsageError(dashed + " takes no value");
    };

    const auto* program = std::find_if(std::begin(kProgramOptions), std::end(kProgramOptions),
                                       [&](const ProgramOption& p) { return p.name == option->name; });
    // A switch is found under two names, its own and the one with "no-"; other settings have no
    // "no-" form.
    const auto* setting = std::find_if(std::begin(kSettingTable), std::end(kSettingTable), [&](const SettingInfo& s) {
      return s.option == option->name ||
             (s.kind == SettingInfo::Kind::kSwitch && "no-" + std::string(s.option) == option->name);
    });
    // Program options are tested first and would win over a setting of the same name.
    if (program != std::end(kProgramOptions)) {
      if (program->valueName.empty()) noValue();
      switch (program->id) {
        case ProgramOption::Id::kRoot:
          options.root = true;
          break;
        case ProgramOption::Id::kWindowId:
          // Kept as text here; HostWindowId checks it later.
          options.windowId = value();
          break;
        case ProgramOption::Id::kDefaults:
          options.defaults = true;
          break;
        case ProgramOption::Id::kIdle: {
          const std::string text = value();
          // Plain decimal digits: no sign, blank or "$".
          const bool digits = text.find_first_not_of("0123456789") == std::string::npos;
          const std::optional<std::int32_t> seconds = digits ? ScanInteger(text) : std::nullopt;
          // Both ends are allowed: 1 and 86400 pass, 0 and 86401 do not.
          if (!seconds || *seconds < 1 || *seconds > kLongestIdle) {
            throw UsageError(dashed + ": '" + text + "' is not a number of seconds from 1 to " +
                             std::to_string(kLongestIdle));
          }
          options.idleSeconds = *seconds;
          break;
        }
        case ProgramOption::Id::kEnd:
          // The three requests rank by these conditions, not by their order on the command line:
          // --end replaces only a plain run, --version all but --help, and --help everything.
          if (options.request == SaverOptions::Request::kRun) options.request = SaverOptions::Request::kEnd;
          break;
        case ProgramOption::Id::kHelp:
          options.request = SaverOptions::Request::kHelp;
          break;
        case ProgramOption::Id::kVersion:
          if (options.request != SaverOptions::Request::kHelp) options.request = SaverOptions::Request::kVersion;
          break;
      }
    } else if (setting != std::end(kSettingTable) && setting->kind == SettingInfo::Kind::kSwitch) {
      noValue();
      // The table entry is the same for both spellings, so the name typed decides: the plain one
      // stores 1, the "no-" one 0.
      options.overrides.push_back({setting->field, static_cast<std::int16_t>(setting->option == option->name ? 1 : 0)});
    } else if (setting != std::end(kSettingTable)) {
      const std::string text = value();
      const std::optional<std::int32_t> number = ScanInteger(text, HexPrefix::kDollarOr0x);
      if (!number) throw UsageError(dashed + ": '" + text + "' is not a valid integer value");
      // The setup range is not checked here; Low16 turns the 32-bit number into the field's 16-bit
      // value.
      options.overrides.push_back({setting->field, Low16(*number)});
    } else if (option->twoDashes) {
      throw UsageError("unknown option '" + word + "' (mxq --help lists them)");
    }
  }
  return options;
}

std::optional<SaverOptions> ReadSaverOptions(const CommandLine& commandLine) {
  try {
    return ParseSaverOptions(commandLine);
  } catch (const UsageError& error) {
    SayLine(error.what());
    return std::nullopt;
  }
}

std::optional<std::uint32_t> ParseWindowId(std::string_view text) {
  // Integer text with "0x", and no blanks, sign or "$": an X resource id has 29 bits, so every
  // window id is a positive 32-bit value.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const std::optional<std::int32_t> id = ScanInteger(text, HexPrefix::kDollarOr0x);
  // With zero and negatives gone, the cast keeps the value: "0x2a00007" gives 44040199.
  if (!id || *id <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(*id);
}

std::optional<std::uint32_t> HostWindowId(const SaverOptions& options, const char* xscreensaverWindow) {
  std::string given;
  // An explicit --window-id wins even when --root is given too. The environment's window counts
  // only with --root, and an empty variable is treated like an unset one.
  if (options.windowId) {
    given = *options.windowId;
  } else if (options.root && xscreensaverWindow != nullptr && xscreensaverWindow[0] != '\0') {
    given = xscreensaverWindow;
  } else {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> id = ParseWindowId(given);
  // Thrown after parsing, so ReadSaverOptions does not catch it; the caller must.
  if (!id) throw UsageError("'" + given + "' is not a window id");
  return id;
}

std::vector<OptionEntry> OptionEntries() {
  // "/c" is in neither table, so its entry is written by hand.
  std::vector<OptionEntry> entries{{"/c", "as the first word: open the setup dialog, which saves the settings"}};
  for (const SettingInfo& info : kSettingTable) {
    const std::string option = Dashed(info.option);
    if (info.kind == SettingInfo::Kind::kSwitch) {
      entries.push_back(
          {option, std::string(info.description) + " (default " + (DefaultValue(info) != 0 ? "on" : "off") + ")"});
      // Matches the second name that ParseSaverOptions accepts for a switch.
      entries.push_back({Dashed("no-" + std::string(info.option)), "the opposite of " + option});
    } else {
      entries.push_back({option + " N", std::string(info.description) + " (default " +
                                            std::to_string(DefaultValue(info)) + SetupRange(info) + ")"});
    }
  }
  for (const ProgramOption& program : kProgramOptions) {
    const std::string term =
        Dashed(program.name) + (program.valueName.empty() ? "" : " " + std::string(program.valueName));
    entries.push_back({term, std::string(program.help)});
  }
  return entries;
}

std::string UsageText() {
  std::string text =
      "Usage: mxq [/c] [OPTION]...\n"
      "A swarm of coloured bugs crawls over a black screen until a key, a click or a\n"
      "move of the mouse ends it. The settings come from $XDG_CONFIG_HOME/WUBL.INI;\n"
      "options override them for this run only.\n"
      "\n";
  for (const OptionEntry& entry : OptionEntries()) AppendEntry(text, entry);
  text +=
      "Each option may also be written with one dash, and its value after '='.\n"
      "\n"
      "Exit status:\n";
  // The code stands in as the term, so the meanings line up with the option texts.
  for (const ExitCodeInfo& exit : kExitCodes) AppendEntry(text, {std::to_string(exit.code), std::string(exit.meaning)});
  return text;
}

RunKind KindOfRun(const CommandLine& commandLine, const SaverOptions& options) {
  switch (options.request) {
    case SaverOptions::Request::kHelp:
      return RunKind::kHelp;
    case SaverOptions::Request::kVersion:
      return RunKind::kVersion;
    case SaverOptions::Request::kEnd:
      return RunKind::kEnd;
    case SaverOptions::Request::kRun:
      break;
  }
  // Tested before the idle time, so "/c --idle 60" opens the dialog and starts no watcher.
  if (commandLine.IsSetupMode()) return RunKind::kSetup;
  return options.idleSeconds ? RunKind::kIdleWatcher : RunKind::kSaver;
}

}  // namespace mxq
