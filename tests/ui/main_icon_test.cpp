// The icon, pixel for pixel: "Select" and "me!" in bright yellow on a transparent ground.
#include "ui/setup/main_icon.h"

#include <gtest/gtest.h>

namespace mxq {
namespace {

TEST(MainIconTest, ShowsThePictureInBrightYellowOnATransparentGround) {
  // One string for each row and one character for each pixel: Y is yellow, a dot is transparent.
  const char* const kPicture[kMainIconSize] = {
      // clang-format off
      "................................",
      "................................",
      "................................",
      "................................",
      "................................",
      "................................",
      "................................",
      "................................",
      "..YY.......YY..............Y....",
      ".Y..Y.......Y..............Y....",
      ".Y.....YY...Y....YY...YYY.YYYY..",
      "..YY..Y..Y..Y...Y..Y.Y.....Y....",
      "....Y.YYYY..Y...YYYY.Y.....Y....",
      ".Y..Y.Y.....Y...Y....Y.....Y....",
      "..YY...YYY.YYY...YYY..YYY...YY..",
      "................................",
      "................................",
      "................................",
      ".....................Y..........",
      ".....................Y..........",
      "..........YY.Y...YY..Y..........",
      "..........Y.Y.Y.Y..Y.Y..........",
      "..........Y.Y.Y.YYYY.Y..........",
      "..........Y.Y.Y.Y...............",
      "..........Y.Y.Y..YYY.Y..........",
      "................................",
      "................................",
      "................................",
      "................................",
      "................................",
      "................................",
      "................................"};
  // clang-format on
  const QImage icon = MainIcon();
  // An assertion that stops the test, since the loops below would otherwise read pixels outside a
  // smaller image.
  ASSERT_EQ(icon.size(), QSize(kMainIconSize, kMainIconSize));
  // QImage reports 0 colours for an image without a colour table, so this also requires the icon
  // to be an indexed one.
  EXPECT_EQ(icon.colorCount(), 16) << "16 colours";
  for (int y = 0; y < kMainIconSize; ++y) {
    for (int x = 0; x < kMainIconSize; ++x) {
      // pixel() looks the index up and gives the full colour with its alpha. A transparent pixel
      // must therefore be zero in red, green and blue as well, not merely have no alpha.
      const QRgb expected = kPicture[y][x] == 'Y' ? qRgb(255, 255, 0) : qRgba(0, 0, 0, 0);
      EXPECT_EQ(icon.pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST(MainIconTest, ScalesByWholePixelsWithoutSmoothing) {
  const QImage icon = MainIcon();
  for (const int size : {64, 128}) {
    const QImage scaled = ScaledMainIcon(size);
    ASSERT_EQ(scaled.size(), QSize(size, size));
    // Each icon pixel becomes a square of this side: 2 at size 64 and 4 at 128. At 64, the pixel
    // at 5,7 must equal the icon's at 2,3, by whole division; smoothing would mix neighbours at
    // the edges of the squares.
    const int block = size / kMainIconSize;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        // Stops at the first difference, as a wrong scale could otherwise report thousands of
        // pixels.
        ASSERT_EQ(scaled.pixel(x, y), icon.pixel(x / block, y / block)) << size << ": " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace mxq
