// Which desktop a run is on: the platform chosen, and the identity by which the instance lock
// tells desktops apart.
#include "system/platform.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"

namespace mxq {
namespace {

struct DisplayCase {
  const char* name;
  const char* display;
  const char* identity;
};

class X11DesktopTest : public ::testing::TestWithParam<DisplayCase> {};

// The identity is the text from which the lock's file name is made, so two spellings of one
// display must give the same string, or each would get a lock of its own.
TEST_P(X11DesktopTest, OneDesktopOneIdentity) {
  const testing::ScopedEnvironment variable("DISPLAY", GetParam().display);
  EXPECT_EQ(DesktopIdentity(Platform::kXcb), GetParam().identity);
}

// The screen number goes and a local host name is dropped: "localhost:0.0" becomes ":0". In
// "far.example:10.0" only the last ".0" is cut, not the dot in the host. A leading "tcp/" is
// removed, but the slashes of a socket path are kept.
INSTANTIATE_TEST_SUITE_P(
    Displays, X11DesktopTest,
    ::testing::Values(DisplayCase{"local", ":0", "x11 :0"}, DisplayCase{"screen_dropped", ":0.1", "x11 :0"},
                      DisplayCase{"unix_is_local", "unix:0", "x11 :0"},
                      DisplayCase{"localhost_is_local", "localhost:0.0", "x11 :0"},
                      DisplayCase{"another_display", ":1", "x11 :1"},
                      DisplayCase{"remote", "far.example:10.0", "x11 far.example:10"},
                      DisplayCase{"protocol", "tcp/far.example:10", "x11 far.example:10"},
                      DisplayCase{"socket_path", "/tmp/launch-x/org.x:0", "x11 /tmp/launch-x/org.x:0"}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

// Null and empty are different inputs here: one leaves the variable unset, the other sets it to an
// empty text.
struct ChoiceCase {
  const char* name;
  const char* qtPlatform;      // QT_QPA_PLATFORM, unset when null
  const char* waylandDisplay;  // WAYLAND_DISPLAY, unset when null
  Platform chosen;
};

class PlatformChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Both variables are controlled in every case, so the session in which the tests run cannot sway
// the choice.
TEST_P(PlatformChoiceTest, AsQtWouldTakeIt) {
  const testing::ScopedEnvironment qt("QT_QPA_PLATFORM", GetParam().qtPlatform);
  const testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", GetParam().waylandDisplay);
  EXPECT_EQ(ChoosePlatform(), GetParam().chosen);
}

// A list is taken in order. In "wayland;xcb" the first entry wins when WAYLAND_DISPLAY is set and
// is passed over when it is not; "wayland" alone has nothing to pass on to and stays chosen.
// "offscreen;xcb" is kOther, since the xcb behind a usable first entry is not searched for.
INSTANTIATE_TEST_SUITE_P(
    Choices, PlatformChoiceTest,
    ::testing::Values(ChoiceCase{"x11_session", nullptr, nullptr, Platform::kXcb},
                      ChoiceCase{"empty_wayland_name_is_x11", nullptr, "", Platform::kXcb},
                      ChoiceCase{"wayland_session", nullptr, "wayland-1", Platform::kWayland},
                      ChoiceCase{"empty_choice_is_none", "", "wayland-1", Platform::kWayland},
                      ChoiceCase{"xcb_asked_under_wayland", "xcb", "wayland-1", Platform::kXcb},
                      ChoiceCase{"list_in_a_wayland_session", "wayland;xcb", "wayland-1", Platform::kWayland},
                      ChoiceCase{"list_in_an_x11_session", "wayland;xcb", nullptr, Platform::kXcb},
                      ChoiceCase{"wayland_egl", "wayland-egl", "wayland-1", Platform::kWayland},
                      ChoiceCase{"wayland_only_without_a_session", "wayland", nullptr, Platform::kWayland},
                      ChoiceCase{"another_kind_first", "offscreen;xcb", nullptr, Platform::kOther},
                      ChoiceCase{"another_kind_after_wayland", "wayland;vnc", nullptr, Platform::kOther}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST(WaylandDesktopTest, TheSocketsPath) {
  // Stays set for both halves: a bare socket name is joined to this folder, while an absolute path
  // is used as it stands.
  const testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  {
    const testing::ScopedEnvironment display("WAYLAND_DISPLAY", "wayland-1");
    EXPECT_EQ(DesktopIdentity(Platform::kWayland), "wayland /run/user/1000/wayland-1");
  }
  const testing::ScopedEnvironment display("WAYLAND_DISPLAY", "/tmp/nested/wayland-9");
  EXPECT_EQ(DesktopIdentity(Platform::kWayland), "wayland /tmp/nested/wayland-9");
}

}  // namespace
}  // namespace mxq
