// The pointer's place in the desktop's physical pixels, whatever the output's scale: a move of one
// physical pixel counts, and two outputs side by side do not overlap.
#include "wayland/output.h"

#include <gtest/gtest.h>

namespace mxq {
namespace {

// Describes one pointer position on an output and the desktop pixel expected for it. The cases
// feed DesktopPixel whole and fractional scales, shifted origins and an output whose size is still
// zero.
struct Case {
  const char* name;
  int origin;
  double position;
  int logicalSize;
  int pixels;
  int scale;
  int expected;
};

class DesktopPixelTest : public testing::TestWithParam<Case> {};

// The expected values follow origin plus position, times pixels over logical size, rounded down:
// 100.34 * 1.5 = 150.51 gives 150, and 100.67 * 1.5 = 151.005 gives 151. The origin is scaled too,
// so -640 + 0.5 at scale 2 gives -1279. With a logical size of 0 the integer scale is used instead
// of a division.
TEST_P(DesktopPixelTest, MapsALogicalPositionToPhysicalPixels) {
  const Case& c = GetParam();
  EXPECT_EQ(DesktopPixel(c.origin, c.position, c.logicalSize, c.pixels, c.scale), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Scales, DesktopPixelTest,
                         testing::Values(Case{"scale_1", 0, 100.0, 1920, 1920, 1, 100},
                                         Case{"scale_2", 0, 100.5, 960, 1920, 2, 201},
                                         Case{"fractional_1_5_whole", 0, 100.0, 1280, 1920, 1, 150},
                                         Case{"fractional_1_5_a_third_of_a_pixel_apart", 0, 100.34, 1280, 1920, 1, 150},
                                         Case{"fractional_1_5_next_physical_pixel", 0, 100.67, 1280, 1920, 1, 151},
                                         Case{"fractional_1_25_with_an_origin", 1536, 0.0, 1536, 1920, 1, 1920},
                                         Case{"second_output_starts_after_the_first", 1280, 0.0, 1280, 1920, 1, 1920},
                                         Case{"negative_origin", -640, 0.5, 640, 1280, 2, -1279},
                                         Case{"no_size_yet_uses_the_integer_scale", 0, 10.0, 0, 0, 2, 20}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace mxq
