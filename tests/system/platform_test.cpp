// Which desktop a run is on, as the instance lock tells desktops apart.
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

TEST_P(X11DesktopTest, OneDesktopOneIdentity) {
  const testing::ScopedEnvironment variable("DISPLAY", GetParam().display);
  EXPECT_EQ(DesktopIdentity(Platform::kXcb), GetParam().identity);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, X11DesktopTest,
    ::testing::Values(DisplayCase{"local", ":0", "x11 :0"}, DisplayCase{"screen_dropped", ":0.1", "x11 :0"},
                    DisplayCase{"unix_is_local", "unix:0", "x11 :0"}, DisplayCase{"localhost_is_local", "localhost:0.0", "x11 :0"},
                    DisplayCase{"another_display", ":1", "x11 :1"}, DisplayCase{"remote", "far.example:10.0", "x11 far.example:10"},
                    DisplayCase{"protocol", "tcp/far.example:10", "x11 far.example:10"},
                    DisplayCase{"socket_path", "/tmp/launch-x/org.x:0", "x11 /tmp/launch-x/org.x:0"}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

TEST(WaylandDesktopTest, TheSocketsPath) {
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
