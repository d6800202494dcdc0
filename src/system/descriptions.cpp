// The manual page and the xscreensaver description.
#include "system/descriptions.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "core/settings.h"
#include "system/exit_codes.h"
#include "system/saver_options.h"

namespace mxq {

namespace {

// Builds two documents as strings, a manual page in roff and an XML description of the settings
// controls, by joining fixed text with entries made in loops over tables. ManPage walks the
// options, the settings and the exit codes; XScreenSaverConfig walks the settings alone. The small
// helpers return plain wording, and the two builders escape table text as they insert it, once for
// the format at hand. The fixed text is already in its final markup and bypasses the escaping. No
// state is shared and nothing is written to disk: the caller gets the finished string.
struct Replacement {
  char from;
  std::string_view to;
};

// The text with each character that has a replacement replaced.
template <std::size_t N>
std::string Escaped(std::string_view text, const Replacement (&replacements)[N]) {
  std::string out;
  // One pass over the input, and what is appended to out is never looked at again. That is why a
  // replacement may itself contain a character that has one: the backslash in "\-" and the
  // ampersand in "&lt;" stay as they are.
  for (const char c : text) {
    const auto* found = std::find_if(std::begin(replacements), std::end(replacements),
                                     [c](const Replacement& r) { return r.from == c; });
    // The end of the table means that no entry matched, so the character goes through unchanged;
    // bytes above 127 take this way too, as neither table lists one.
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
// For plain text only, and once: "--num-bugs" becomes "\-\-num\-bugs", but a second pass would
// turn each "\-" into "\e\-" and print the backslash. Text that already holds font changes such as
// \fB must not come through here.
std::string Roff(std::string_view text) { return Escaped(text, kRoff); }

// Text for an XML attribute or element.
constexpr Replacement kXml[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'"', "&quot;"}};
// The apostrophe is not replaced, so an attribute filled with this must stand in double quotes, as
// those in XScreenSaverConfig do.
std::string Xml(std::string_view text) { return Escaped(text, kXml); }

// A phrase of the tables as a sentence of the page.
std::string Sentence(std::string_view text) {
  std::string sentence(text);
  // The cast to unsigned char is needed because toupper is undefined for a negative value other
  // than EOF, which a plain char above 127 can be. An empty text skips this line, since it has no
  // first letter, and comes out as a lone full stop.
  if (!sentence.empty()) sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
  return sentence + ".";
}

// The bug length handed over is that of a default-constructed Settings, not of any run's options,
// so a default that depends on the length is worked out from the default length.
std::string Default(const SettingInfo& info) { return std::to_string(DefaultOf(info, Settings{}.BugLength)); }

// What the dialog offers, in words.
std::string Range(const SettingInfo& info) {
  // The kind is tested first, so a switch's low and high play no part in the wording.
  if (info.kind == SettingInfo::Kind::kSwitch) return "a check box, which stores 1 or 0";
  // A low end of INT16_MIN stands for the whole 16-bit range; high and followsLength are not
  // consulted then.
  if (info.low == INT16_MIN) return "any value from -32768 to 32767";
  // With low 1 and high 50 this gives "1 to 50"; with followsLength the upper end is told in
  // words, because it moves with another setting. The hyphen in those words is still plain here
  // and is escaped by ManPage.
  return std::to_string(info.low) + " to " + (info.followsLength ? "the bug length - 1" : std::to_string(info.high));
}

}  // namespace

std::string ManPage(const std::string& version, const std::string& date) {
  // The date and the version land inside quoted arguments of .TH, so neither may contain a double
  // quote: it would end the argument early.
  std::string page = ".TH MXQ 6 \"" + date + "\" \"MXQ " + Roff(version) + "\" \"Screen savers\"\n";
  // Roff requests count only at the start of a line, so a piece that comes before a request has to
  // end in \n. The last piece does so too, as the loop below goes on with .TP.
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
      "With no \\fB/c\\fR and no window to draw in, \\fBmxq\\fR covers every monitor (on X11, or on\n"
      "Wayland every output) and ends at the first key that yields a character (Tab excepted), left\n"
      "click, or move of the mouse away from where it was first seen. On X11 it covers nothing\n"
      "before it holds the keyboard and pointer grabs, which another program's open menu may hold\n"
      "for a while; on Wayland it ends, with one line, when another window takes the keyboard from\n"
      "it. Only one runs per user and desktop (X display or Wayland socket); a second start there\n"
      "ends at once, and a lock file or folder that cannot be opened is one line and exit status 1.\n"
      "On X11 it gives the screen and the grabs up as soon as the X server's own screen saver comes\n"
      "on: a locker that this starts (\\fBxss\\-lock\\fR) then locks, and with none the server's own\n"
      "blank shows, as without \\fBmxq\\fR. A loop of its own that has not gone round for five seconds\n"
      "ends it with one line. It draws on TrueColor displays: a PseudoColor or DirectColor one is one\n"
      "line and exit status 1. A monitor whose picture cannot be had (no memory for its size) is said\n"
      "in one line and stays black, the pointer hidden, until the usual input ends the saver.\n"
      ".TP\n"
      "Setup\n"
      "With \\fB/c\\fR as the first word, the dialog \\(lqScreen Saver Setup\\(rq opens over the black\n"
      "screen. \\(lqSave\\(rq writes the settings file and ends the program; closing the dialog ends\n"
      "it without writing.\n"
      ".TP\n"
      "Hosted\n"
      "With \\fB\\-\\-root\\fR or \\fB\\-\\-window\\-id\\fR, \\fBmxq\\fR draws in an X11 window that a\n"
      "screen\\-saver daemon made, follows its size, takes no input and no lock, and ends on SIGTERM or\n"
      "when the window goes away.\n"
      ".SH OPTIONS\n"
      "Every option may also be written with one dash, and its value after \\(lq=\\(rq\n"
      "(\\fB\\-\\-num\\-bugs=20\\fR). A word with two dashes that is no option is an error; other words\n"
      "are ignored. Settings given here override the settings file for this run and are never saved.\n";
  for (const OptionEntry& entry : OptionEntries()) {
    // .TP takes the next line as the tag and what follows as the indented body, so the term must
    // fit on one line and the sentence starts on a new one.
    page += ".TP\n.B " + Roff(entry.term) + "\n" + Roff(Sentence(entry.text)) + "\n";
  }
  page +=
      ".SH SETTINGS\n"
      "The settings file holds section [Options] with these keys, read once at start. Values are\n"
      "integers (decimal, $1F or 0x1F), each kept as a 16\\-bit number; a key that is missing or\n"
      "unreadable takes its default. The file may be edited by hand; a save keeps the rest of it.\n";
  for (const SettingInfo& info : kSettingTable) {
    page += ".TP\n.B " + Roff(std::string(info.key)) + "\n";
    // Default and Range pass through Roff here, which gives a negative number a real minus sign.
    // The "(BugLength \- 1)" note is already markup and stays outside Roff; it tells the reader
    // that the number before it holds for the default length only.
    page += Roff(std::string(info.label)) + ": " + Roff(info.description) + ". Default " + Roff(Default(info)) +
            (info.followsLength ? " (BugLength \\- 1)" : "") + "; the setup dialog offers " + Roff(Range(info)) + ".\n";
  }
  page += ".SH EXIT STATUS\n";
  for (const ExitCodeInfo& exit : kExitCodes) {
    // The code needs no escaping, since the values in kExitCodes are 0, 1 and 255, without a sign.
    page += ".TP\n.B " + std::to_string(exit.code) + "\n" + Roff(Sentence(exit.meaning)) + "\n";
  }
  // The opening .PP ends the indentation of the last .TP entry, so that this paragraph applies to
  // the whole section and not to the last exit code. A command shown with .B must stay on one roff
  // line: the long swayidle one is split in the source, but its first piece ends in a blank
  // instead of \n.
  page +=
      ".PP\n"
      "Hosted and ended by a daemon's SIGTERM, \\fBmxq\\fR ends in an orderly way and then dies by that\n"
      "signal, as the daemons expect of the savers they run.\n"
      ".SH DESKTOPS\n"
      "Where a screen\\-saver program of the desktop's own runs savers, let it run this one, as below.\n"
      "Where none does (Xfce without xscreensaver, bare window managers, GNOME and KDE Plasma),\n"
      "\\fBmxq \\-\\-idle\\fR is the screen saver. It ends its saver when logind locks the session or\n"
      "the machine is about to sleep, so that the locker has the screen, and kills a saver that has\n"
      "stopped answering for three seconds; no bus that fails to answer keeps the saver away. To start\n"
      "it at login:\n"
      ".RS\n"
      ".PP\n"
      ".B cp /usr/share/mxq/mxq\\-idle.desktop ~/.config/autostart/\n"
      ".RE\n"
      ".TP\n"
      "xscreensaver\n"
      "Add this line to the \\fBprograms:\\fR list in \\fI~/.xscreensaver\\fR. It shows as\n"
      "\\(lqMXQ\\(rq in \\fBxscreensaver\\-settings\\fR, whose controls then say everything that is\n"
      "drawn: with \\fB\\-\\-defaults\\fR the settings file does not count there.\n"
      ".RS\n"
      ".PP\n"
      ".B \\(dqMXQ\\(dq mxq \\-\\-root \\-\\-defaults \\en\n"
      ".RE\n"
      ".TP\n"
      "xsecurelock\n"
      "Name the program as its saver:\n"
      ".RS\n"
      ".PP\n"
      ".B XSECURELOCK_SAVER=/usr/bin/mxq xsecurelock\n"
      ".RE\n"
      ".TP\n"
      "mate\\-screensaver\n"
      "Pick \\(lqMXQ\\(rq in \\fBmate\\-screensaver\\-preferences\\fR, or:\n"
      ".RS\n"
      ".PP\n"
      ".B gsettings set org.mate.screensaver themes \\(dq[\\(aqscreensavers\\-mxq\\(aq]\\(dq\n"
      ".br\n"
      ".B gsettings set org.mate.screensaver mode single\n"
      ".RE\n"
      ".TP\n"
      "Wayland\n"
      "On compositors with the layer shell (sway, KDE Plasma, Hyprland, labwc, niri) \\fBmxq\\fR covers\n"
      "every output by itself. With swayidle, the saver after five minutes and swaylock after ten; a\n"
      "client of the layer shell cannot tell that a lock comes, so \\fBmxq \\-\\-end\\fR ends the saver\n"
      "first:\n"
      ".RS\n"
      ".PP\n"
      ".B swayidle \\-w timeout 300 \\(aqmxq &\\(aq timeout 600 \\(aqmxq \\-\\-end; swaylock \\-f\\(aq "
      "before\\-sleep \\(aqmxq \\-\\-end; swaylock \\-f\\(aq\n"
      ".RE\n"
      ".PP\n"
      "A compositor with the session lock (ext\\-session\\-lock\\-v1) shows its lock above every other\n"
      "surface, the saver's too. Should a saver ever hang with the screen covered, switch to a text\n"
      "console (Ctrl+Alt+F3), log in and run \\fBpkill \\-KILL \\-x mxq\\fR (\\fBmxq\\-saver\\fR under the\n"
      "idle watcher); the display server frees the screen with the saver's connection.\n"
      ".SH ENVIRONMENT\n"
      ".TP\n"
      ".B XSCREENSAVER_WINDOW\n"
      "The window that \\fB\\-\\-root\\fR draws in.\n"
      ".TP\n"
      ".B WAYLAND_DISPLAY\n"
      "When set, the saver speaks Wayland (unless \\fBQT_QPA_PLATFORM\\fR chooses otherwise).\n"
      ".TP\n"
      ".B QT_QPA_PLATFORM\n"
      "\\fBxcb\\fR for X11 (XWayland in a Wayland session), \\fBwayland\\fR, or a list of them tried in "
      "order (\\fBwayland;xcb\\fR); the setup dialog alone shows on another Qt platform.\n"
      ".TP\n"
      ".B XDG_CONFIG_HOME\n"
      "Where the settings file lives.\n"
      ".TP\n"
      ".B XDG_RUNTIME_DIR\n"
      "Where the instance locks (one per desktop) live, when the folder is the user's own.\n"
      ".SH FILES\n"
      ".TP\n"
      ".I $XDG_CONFIG_HOME/WUBL.INI\n"
      "The settings file; \\fI~/.config/WUBL.INI\\fR without that variable.\n"
      ".TP\n"
      ".I /usr/share/xscreensaver/config/mxq.xml\n"
      "The description that xscreensaver's settings program shows.\n"
      ".TP\n"
      ".I /usr/libexec/xscreensaver/mxq\n"
      "The program, where xscreensaver and mate\\-screensaver look for the savers they run.\n"
      ".SH \"SEE ALSO\"\n"
      ".BR xscreensaver (1),\n"
      ".BR xsecurelock (1),\n"
      ".BR mate\\-screensaver (1),\n"
      ".BR swayidle (1)\n";
  return page;
}

std::string XScreenSaverConfig() {
  // The command line starts from --defaults because xscreensaver's settings program leaves out the
  // argument of a control that stands at its default. The saver then has to fall back on the same
  // built-in value, not on one from the user's settings file.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "\n"
      "<screensaver name=\"mxq\" _label=\"MXQ\">\n"
      "\n"
      "  <command arg=\"--root --defaults\"/>\n"
      "\n";
  for (const SettingInfo& info : kSettingTable) {
    // Escaped once and used twice below, as the control's id and as the option's name in its
    // argument.
    const std::string option = Xml(info.option);
    if (info.kind == SettingInfo::Kind::kSwitch) {
      // Only arg-set is given: a ticked box adds the option, an unticked one adds nothing and
      // leaves the switch to --defaults.
      xml += "  <boolean id=\"" + option + "\" _label=\"" + Xml(info.label) + "\" arg-set=\"--" + option + "\"/>\n";
    } else {
      // The percent sign is where the chosen value goes: for an option num-bugs set to 20,
      // "--num-bugs %" becomes "--num-bugs 20". The bounds must be numbers here, so a setting that
      // follows the bug length shows its table's high, where the manual page has words. Numbers
      // hold nothing that XML needs escaped, so they are inserted directly.
      xml += "  <number id=\"" + option + "\" type=\"spinbutton\" arg=\"--" + option + " %\"\n          _label=\"" +
             Xml(info.label) + "\" low=\"" + std::to_string(info.low) + "\" high=\"" + std::to_string(info.high) +
             "\" default=\"" + Default(info) + "\"/>\n";
    }
  }
  // Fixed text goes in without Xml, so an ampersand or a less-than sign added to the description
  // has to be written as an entity by hand.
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
