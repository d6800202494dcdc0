// The manual page and xscreensaver's description say what the settings table says.
#include "system/descriptions.h"

#include <gtest/gtest.h>

#include "core/settings.h"

namespace mxq {
namespace {

int Default(const SettingInfo& info) { return DefaultOf(info, Settings{}.BugLength); }

TEST(DescriptionsTest, TheXScreenSaverDescriptionHasEverySettingWithTheBuiltInDefault) {
  const std::string xml = XScreenSaverConfig();
  EXPECT_NE(xml.find("<command arg=\"--root\"/>"), std::string::npos);
  for (const SettingInfo& info : kSettingTable) {
    const std::string option(info.option);
    std::string expected;
    if (info.kind == SettingInfo::Kind::kSwitch) {
      // Off by default, so the settings program passes --trails only when it is checked.
      ASSERT_EQ(Default(info), 0);
      expected = "<boolean id=\"" + option + "\" _label=\"" + std::string(info.label) + "\" arg-set=\"--" + option + "\"/>";
    } else {
      expected = "<number id=\"" + option + "\" type=\"spinbutton\" arg=\"--" + option + " %\"\n          _label=\"" +
                 std::string(info.label) + "\" low=\"" + std::to_string(info.low) + "\" high=\"" +
                 std::to_string(info.high) + "\" default=\"" + std::to_string(Default(info)) + "\"/>";
    }
    EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\nin\n" << xml;
  }
}

TEST(DescriptionsTest, TheManualPageListsEveryOptionAndKeyWithItsDefault) {
  const std::string page = ManPage("1.0", "2026-12-22");
  EXPECT_EQ(page.rfind(".TH MXQ 6 \"2026-12-22\" \"MXQ 1.0\"", 0), 0u) << "section 6";
  for (const SettingInfo& info : kSettingTable) {
    std::string option;
    for (const char c : info.option) option += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find("\\-\\-" + option), std::string::npos) << info.option;
    const std::string key = ".B " + std::string(info.key) + "\n";
    const std::size_t at = page.find(key);
    ASSERT_NE(at, std::string::npos) << info.key;
    const std::string entry = page.substr(at, page.find(".TP", at) - at);
    EXPECT_NE(entry.find("Default " + std::to_string(Default(info))), std::string::npos) << entry;
    if (info.kind == SettingInfo::Kind::kNumber && info.low != INT16_MIN) {
      EXPECT_NE(entry.find(std::to_string(info.low) + " to "), std::string::npos) << entry;
    }
  }
  for (const char* section : {"SYNOPSIS", "MODES", "OPTIONS", "SETTINGS", "EXIT STATUS", "FILES"}) {
    EXPECT_NE(page.find(".SH " + std::string(section)), std::string::npos) << section;
  }
  EXPECT_NE(page.find("XSECURELOCK_SAVER"), std::string::npos);
}

}  // namespace
}  // namespace mxq
