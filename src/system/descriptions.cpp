// The manual page and the xscreensaver description.
#include "system/descriptions.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "core/settings.h"

namespace mxq {

namespace {

struct Replacement {
  char from;
  std::string_view to;
};

// The text with each character that has a replacement replaced.
template <std::size_t N>
std::string Escaped(std::string_view text, const Replacement (&replacements)[N]) {
  std::string out;
  for (const char c : text) {
    const auto* found = std::find_if(std::begin(replacements), std::end(replacements),
                                     [c](const Replacement& r) { return r.from == c; });
    if (found == std::end(replacements)) {
      out += c;
    } else {
      out += found->to;
    }
  }
  return out;
}

// Text for roff: hyphens as minus signs, backslashes escaped.
constexpr Replacement kRoff[] = {{'-', "\\-"}, {'\\', "\\e"}};
std::string Roff(std::string_view text) { return Escaped(text, kRoff); }

// Text for an XML attribute or element.
constexpr Replacement kXml[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'"', "&quot;"}};
std::string Xml(std::string_view text) { return Escaped(text, kXml); }

std::string Default(const SettingInfo& info) { return std::to_string(DefaultOf(info, Settings{}.BugLength)); }

// The dialog's range in words.
std::string Range(const SettingInfo& info) {
  if (info.kind == SettingInfo::Kind::kSwitch) return "the check box stores 1 or 0";
  if (info.low == INT16_MIN) return "any value from -32768 to 32767";
  return std::to_string(info.low) + " to " + (info.followsLength ? "the bug length - 1" : std::to_string(info.high));
}

}  // namespace

std::string ManPage(const std::string& version, const std::string& date) {
  std::string page = ".TH MXQ 6 \"" + date + "\" \"MXQ " + Roff(version) + "\" \"Screen savers\"\n";
  page +=
      ".SH NAME\n"
      "mxq \\- a swarm of coloured bugs crawling over a black screen\n"
      ".SH SYNOPSIS\n"
      ".B mxq\n"
      "[\\fB/c\\fR]\n"
      "[\\fIoption\\fR]...\n"
      ".SH DESCRIPTION\n"
      "A swarm of coloured bugs crawls over a black full\\-screen window, each bug leaning toward a\n"
      "target that wanders on its own and bouncing off whatever is already drawn.\n"
      ".SH MODES\n"
      ".TP\n"
      "Saver\n"
      "With no \\fB/c\\fR and no window to draw in, \\fBmxq\\fR covers every monitor and ends, with\n"
      "exit status 0, at the first key that yields a character (Tab excepted), left click, or move of\n"
      "the mouse away from where it was first seen. Only one runs per user; a second start ends at\n"
      "once.\n"
      ".TP\n"
      "Setup\n"
      "With \\fB/c\\fR as the first word, the dialog \\(lqScreen Saver Setup\\(rq opens over the black\n"
      "window. \\(lqSave\\(rq writes the settings file and ends the program; closing the dialog ends\n"
      "it without writing.\n"
      ".TP\n"
      "Hosted\n"
      "With \\fB\\-\\-root\\fR or \\fB\\-\\-window\\-id\\fR, \\fBmxq\\fR draws in a window that a\n"
      "screen\\-saver daemon made, follows its size, takes no input and no lock, and ends on SIGTERM or\n"
      "when the window goes away.\n"
      ".SH OPTIONS\n"
      "Every option may also be written with one dash. Words that are no option are ignored.\n"
      "Settings given here override the settings file for this run and are never saved.\n"
      ".TP\n"
      ".B /c\n"
      "As the first word: open the setup dialog.\n"
      ".TP\n"
      ".B \\-\\-root\n"
      "Draw in the window that \\fBXSCREENSAVER_WINDOW\\fR names, or on the root window without it.\n"
      ".TP\n"
      ".BI \\-\\-window\\-id \" id\"\n"
      "Draw in window \\fIid\\fR: hexadecimal after 0x, or decimal.\n";
  for (const SettingInfo& info : kSettingTable) {
    if (info.kind == SettingInfo::Kind::kSwitch) {
      page += ".TP\n.BR \\-\\-" + Roff(info.option) + " \", \" \\-\\-no\\-" + Roff(info.option) + "\n";
      page += "Trails on or off: " + Roff(info.description) + ". Default off.\n";
    } else {
      page += ".TP\n.BI \\-\\-" + Roff(info.option) + " \" n\"\n";
      page += "The " + Roff(std::string(info.key)) + " setting: " + Roff(info.description) + ". Default " +
              Roff(Default(info)) + ".\n";
    }
  }
  page +=
      ".TP\n"
      ".B \\-\\-help\n"
      "Print the usage and end.\n"
      ".TP\n"
      ".B \\-\\-version\n"
      "Print the version and end.\n"
      ".SH SETTINGS\n"
      "The settings file holds section [Options] with these keys, read once at start. Values are\n"
      "integers (decimal, $1F or 0x1F), each kept as a 16\\-bit number; a key that is missing or\n"
      "unreadable takes its default. The file may be edited by hand; a save keeps the rest of it.\n";
  for (const SettingInfo& info : kSettingTable) {
    page += ".TP\n.B " + Roff(std::string(info.key)) + "\n";
    page += Roff(std::string(info.label)) + ": " + Roff(info.description) + ". Default " + Roff(Default(info)) +
            (info.followsLength ? " (BugLength \\- 1)" : "") + "; the setup dialog offers " + Roff(Range(info)) + ".\n";
  }
  page +=
      ".SH EXIT STATUS\n"
      ".TP\n"
      ".B 0\n"
      "Every orderly end, also when another instance already runs.\n"
      ".TP\n"
      ".B 1\n"
      "A bad option or value, an unusable window to draw in, an error at start\\-up, or the X server\n"
      "gone.\n"
      ".TP\n"
      ".B 255\n"
      "The display cannot be reached.\n"
      ".SH ENVIRONMENT\n"
      ".TP\n"
      ".B XSCREENSAVER_WINDOW\n"
      "The window that \\fB\\-\\-root\\fR draws in.\n"
      ".TP\n"
      ".B XDG_CONFIG_HOME\n"
      "Where the settings file lives.\n"
      ".TP\n"
      ".B XDG_RUNTIME_DIR\n"
      "Where the instance lock lives, when the folder is the user's own.\n"
      ".SH FILES\n"
      ".TP\n"
      ".I $XDG_CONFIG_HOME/WUBL.INI\n"
      "The settings file; \\fI~/.config/WUBL.INI\\fR without that variable.\n"
      ".TP\n"
      ".I /usr/share/xscreensaver/config/mxq.xml\n"
      "The description that xscreensaver's settings program shows.\n"
      ".SH \"WITH A SCREEN\\-SAVER DAEMON\"\n"
      "For xscreensaver, add this line to the \\fBprograms:\\fR list in \\fI~/.xscreensaver\\fR:\n"
      ".PP\n"
      ".RS\n"
      ".B mxq \\-\\-root\n"
      ".RE\n"
      ".PP\n"
      "For xsecurelock, name the program as its saver module:\n"
      ".PP\n"
      ".RS\n"
      ".B XSECURELOCK_SAVER=/usr/bin/mxq xsecurelock\n"
      ".RE\n"
      ".SH \"SEE ALSO\"\n"
      ".BR xscreensaver (1),\n"
      ".BR xsecurelock (1)\n";
  return page;
}

std::string XScreenSaverConfig() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "\n"
      "<screensaver name=\"mxq\" _label=\"MXQ\">\n"
      "\n"
      "  <command arg=\"--root\"/>\n"
      "\n";
  for (const SettingInfo& info : kSettingTable) {
    const std::string option = Xml(info.option);
    if (info.kind == SettingInfo::Kind::kSwitch) {
      xml += "  <boolean id=\"" + option + "\" _label=\"" + Xml(info.label) + "\" arg-set=\"--" + option + "\"/>\n";
    } else {
      xml += "  <number id=\"" + option + "\" type=\"spinbutton\" arg=\"--" + option + " %\"\n          _label=\"" +
             Xml(info.label) + "\" low=\"" + std::to_string(info.low) + "\" high=\"" + std::to_string(info.high) +
             "\" default=\"" + Default(info) + "\"/>\n";
    }
  }
  xml +=
      "\n"
      "  <_description>\n"
      "A swarm of coloured bugs crawls over a black screen, each bug leaning toward a target that\n"
      "wanders on its own and bouncing off whatever is already drawn. With trails on, the lines pile\n"
      "up and the bugs rebound off them.\n"
      "  </_description>\n"
      "</screensaver>\n";
  return xml;
}

}  // namespace mxq
