// The pixel values of colours on the visuals that X servers offer, and the colours each shows as
// black, which the ink mask must count as black too.
#include "x11/pixel_format.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mxq {
namespace {

// Pins down how PixelFormat turns 0x00BBGGRR colours into pixel values and which formats it
// accepts, over four visuals of depth 16, 24 and 30. A table of worked cases checks PixelOf. A
// sweep over each channel then holds PixelOf against the limits of Black(), so that the ink mask
// and the screen agree on what is black. The last test checks which sets of masks Drawable()
// takes.
constexpr PixelFormat kRgb565{16, 0xF800, 0x07E0, 0x001F};
constexpr PixelFormat kRgb101010{30, 0x3FF00000, 0x000FFC00, 0x000003FF};
constexpr PixelFormat kBgr888{24, 0x0000FF, 0x00FF00, 0xFF0000};
constexpr PixelFormat kRgb888{};

struct Case {
  const char* name;
  PixelFormat format;
  Colour colour;  // 0x00BBGGRR
  std::uint32_t pixel;
};

class PixelOfTest : public testing::TestWithParam<Case> {};

TEST_P(PixelOfTest, MakesTheVisualsValue) {
  const Case& c = GetParam();
  EXPECT_EQ(c.format.PixelOf(c.colour), c.pixel);
}

// In 565, red 0x07 loses its low three bits and becomes 0. In ten bits, blue 0x80 becomes 0x200
// with its top two bits repeated below, so 0x202.
INSTANTIATE_TEST_SUITE_P(Formats, PixelOfTest,
                         testing::Values(Case{"rgb565_white", kRgb565, kWhite, 0xFFFF},
                                         Case{"rgb565_red", kRgb565, 0x0000FF, 0xF800},
                                         Case{"rgb565_green_keeps_six_bits", kRgb565, 0x00FC00, 0x07E0},
                                         Case{"rgb565_dark_red_is_black", kRgb565, 0x000007, 0},
                                         Case{"rgb101010_white_is_full", kRgb101010, kWhite, 0x3FFFFFFF},
                                         Case{"rgb101010_blue_0x80_repeats_its_bits", kRgb101010, 0x800000, 0x202},
                                         Case{"bgr888_swaps_red_and_blue", kBgr888, 0x332211, 0x332211},
                                         Case{"rgb888", kRgb888, 0x332211, 0x112233},
                                         Case{"rgb888_black", kRgb888, kBlack, 0}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The mask's rule and the visual's value agree on every level of every channel.
TEST(PixelFormatTest, TheMasksBlackIsTheVisualsBlack) {
  for (const PixelFormat& format : {kRgb565, kRgb101010, kBgr888, kRgb888}) {
    const InkMask::BlackBelow black = format.Black();
    for (int shift : {0, 8, 16}) {
      // A limit is the lowest level that is no longer black; the shifts follow 0x00BBGGRR, red
      // lowest.
      const int limit = shift == 0 ? black.red : shift == 8 ? black.green : black.blue;
      for (int level = 0; level < 256; ++level) {
        // The other two channels stay 0, so the pixel is 0 only if this channel's level rounds to
        // 0.
        const Colour colour = static_cast<Colour>(level) << shift;
        EXPECT_EQ(format.PixelOf(colour) == 0, level < limit) << format.depth << " shift " << shift << " " << level;
      }
    }
  }
  // Five bits drop levels 0 to 7, six bits drop 0 to 3.
  EXPECT_EQ(kRgb565.Black(), (InkMask::BlackBelow{8, 4, 8}));
  EXPECT_EQ(kRgb888.Black(), (InkMask::BlackBelow{1, 1, 1}));
}

TEST(PixelFormatTest, WhatCanBeDrawnIn) {
  for (const PixelFormat& format : {kRgb565, kRgb101010, kBgr888, kRgb888}) EXPECT_TRUE(format.Drawable());
  EXPECT_FALSE((PixelFormat{8, 0, 0, 0}.Drawable())) << "no masks: pseudo-colour";
  PixelFormat gapped = kRgb888;
  gapped.redMask = 0xF0F000;
  EXPECT_FALSE(gapped.Drawable());
  PixelFormat overlapping = kRgb888;
  // This mask has no gap, but shares the bits 0xFF0000 with red.
  overlapping.greenMask = 0xFFFF00;
  EXPECT_FALSE(overlapping.Drawable());
  EXPECT_FALSE((PixelFormat{16, 0xFF0000, 0xFF00, 0xFF}.Drawable())) << "masks beyond the depth";
}

}  // namespace
}  // namespace mxq
