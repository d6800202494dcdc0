// The manual page and xscreensaver's description, as their readers see them.
#include "system/descriptions.h"

#include <gtest/gtest.h>

namespace mxq {
namespace {

// Each fragment must occur in the XML character for character, including the line break and indent
// before _label, so a change of layout alone fails here. The ranges fit together: the speed's high
// of 19 is one below the length's high of 20, and the default speed of 8 is one below the default
// length of 9.
TEST(DescriptionsTest, TheXScreenSaverDescriptionHasEverySettingWithTheBuiltInDefault) {
  const std::string xml = XScreenSaverConfig();
  // The settings program passes a number only when it differs from its default, and --trails
  // only when ticked: the saver then starts from the same defaults, never from the file.
  for (const char* expected : {
           "<command arg=\"--root --defaults\"/>",
           "<number id=\"num-bugs\" type=\"spinbutton\" arg=\"--num-bugs %\"\n"
           "          _label=\"Number of Bugs\" low=\"1\" high=\"200\" default=\"8\"/>",
           "<number id=\"bug-thick\" type=\"spinbutton\" arg=\"--bug-thick %\"\n"
           "          _label=\"Bug Thickness\" low=\"1\" high=\"100\" default=\"9\"/>",
           "<number id=\"bug-length\" type=\"spinbutton\" arg=\"--bug-length %\"\n"
           "          _label=\"Bug Length\" low=\"2\" high=\"20\" default=\"9\"/>",
           "<number id=\"bug-speed\" type=\"spinbutton\" arg=\"--bug-speed %\"\n"
           "          _label=\"Bug Speed\" low=\"1\" high=\"19\" default=\"8\"/>",
           "<boolean id=\"trails\" _label=\"Show Trails\" arg-set=\"--trails\"/>",
           "<number id=\"bug-bounce\" type=\"spinbutton\" arg=\"--bug-bounce %\"\n"
           "          _label=\"Collision Reaction\" low=\"-32768\" high=\"32767\" default=\"5\"/>",
       }) {
    // A missing fragment does not stop the loop, so one run reports all that are absent, each with
    // the whole XML.
    EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\nin\n" << xml;
  }
}

// The fragments are roff source, so they hold its escapes: \- for a minus sign, \(dq and \(aq for
// the double and single quote, \e for a backslash. In the C++ literals each of those backslashes
// is doubled.
TEST(DescriptionsTest, TheManualPageSaysEveryOptionKeyExitCodeAndDesktop) {
  // Version and date are passed in, so the expected heading stays the same from day to day.
  const std::string page = ManPage("1.0", "2026-12-22");
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that nothing, not even a blank line, precedes the .TH line.
  EXPECT_EQ(page.rfind(".TH MXQ 6 \"2026-12-22\" \"MXQ 1.0\" \"Screen savers\"\n", 0), 0u) << "section 6";
  for (const char* expected : {
           ".TP\n.B \\-\\-num\\-bugs N\nHow many bugs crawl (at most 200 are drawn) (default 8; setup range 1 to "
           "200).\n",
           ".TP\n.B \\-\\-trails\nKeep what the bugs draw instead of wiping it every frame (default off).\n",
           ".TP\n.B \\-\\-no\\-trails\nThe opposite of \\-\\-trails.\n",
           ".TP\n.B \\-\\-window\\-id ID\nDraw in window ID (hexadecimal after 0x, or decimal).\n",
           ".TP\n.B BugSpeed\nBug Speed: how strongly a bug leans toward the target; below the bug length. Default 8 "
           "(BugLength \\- 1); the setup dialog offers 1 to the bug length \\- 1.\n",
           ".TP\n.B BugTrails\nShow Trails: keep what the bugs draw instead of wiping it every frame. Default 0; the "
           "setup dialog offers a check box, which stores 1 or 0.\n",
           ".TP\n.B BugBounce\nCollision Reaction: how far a bug jumps back when its step lands on something drawn. "
           "Default 5; the setup dialog offers any value from \\-32768 to 32767.\n",
           ".TP\n.B 1\nA bad option or value, an unusable window to draw in, an error at start\\-up, or the X server "
           "or the Wayland compositor gone.\n",
           ".TP\n.B 255\nThe X display or the Wayland compositor cannot be reached.\n",
           ".B \\(dqMXQ\\(dq mxq \\-\\-root \\-\\-defaults \\en\n",
           ".B XSECURELOCK_SAVER=/usr/bin/mxq xsecurelock\n",
           ".B gsettings set org.mate.screensaver themes \\(dq[\\(aqscreensavers\\-mxq\\(aq]\\(dq\n",
           ".B swayidle \\-w timeout 300 \\(aqmxq &\\(aq timeout 600 \\(aqmxq \\-\\-end; swaylock \\-f\\(aq "
           "before\\-sleep \\(aqmxq \\-\\-end; swaylock \\-f\\(aq\n",
       }) {
    // Every search starts at the top of the page, so the order of the entries is not checked.
    EXPECT_NE(page.find(expected), std::string::npos) << expected << "\nin\n" << page;
  }
  for (const char* section : {"SYNOPSIS", "MODES", "OPTIONS", "SETTINGS", "EXIT STATUS", "DESKTOPS", "FILES"}) {
    // The closing newline makes the heading end there: ".SH OPTIONS AND KEYS" would not pass for
    // OPTIONS.
    EXPECT_NE(page.find(".SH " + std::string(section) + "\n"), std::string::npos) << section;
  }
}

}  // namespace
}  // namespace mxq
