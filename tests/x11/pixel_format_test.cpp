// The bitmap's words as pixels of the visuals that X servers offer, byte for byte.
#include "x11/pixel_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mxq {
namespace {

constexpr PixelFormat kRgb565{16, 16, 32, 0xF800, 0x07E0, 0x001F, false};
constexpr PixelFormat kRgb101010{30, 32, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, false};
constexpr PixelFormat kBgr888{24, 32, 32, 0x0000FF, 0x00FF00, 0xFF0000, false};
constexpr PixelFormat kPacked24Msb{24, 24, 32, 0xFF0000, 0x00FF00, 0x0000FF, true};
constexpr PixelFormat kNative{};

struct Case {
  const char* name;
  PixelFormat format;
  std::uint32_t word;  // 0xFFRRGGBB
  std::vector<std::uint8_t> bytes;
};

class PixelConverterTest : public testing::TestWithParam<Case> {};

TEST_P(PixelConverterTest, ConvertsAWord) {
  const Case& c = GetParam();
  std::vector<std::uint8_t> out(c.bytes.size() + 1, 0xAA);
  PixelConverter(c.format).Convert(&c.word, 1, out.data());
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end() - 1), c.bytes);
  EXPECT_EQ(out.back(), 0xAA) << "writes one pixel's bytes only";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PixelConverterTest,
    testing::Values(Case{"rgb565_white", kRgb565, 0xFFFFFFFF, {0xFF, 0xFF}},
                    Case{"rgb565_red", kRgb565, 0xFFFF0000, {0x00, 0xF8}},
                    Case{"rgb565_green_keeps_six_bits", kRgb565, 0xFF00FC00, {0xE0, 0x07}},
                    Case{"rgb565_black", kRgb565, 0xFF000000, {0x00, 0x00}},
                    Case{"rgb101010_white_is_full", kRgb101010, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0x3F}},
                    Case{"rgb101010_blue_0x80_repeats_its_bits", kRgb101010, 0xFF000080, {0x02, 0x02, 0x00, 0x00}},
                    Case{"bgr888_swaps_red_and_blue", kBgr888, 0xFF112233, {0x11, 0x22, 0x33, 0x00}},
                    Case{"packed_24_most_significant_first", kPacked24Msb, 0xFF112233, {0x11, 0x22, 0x33}},
                    Case{"native_drops_the_top_byte", kNative, 0xFF112233, {0x33, 0x22, 0x11, 0x00}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(PixelFormatTest, WhatCanBeShownAndHow) {
  EXPECT_TRUE(kNative.TakesBitmapWords());
  EXPECT_FALSE(kBgr888.TakesBitmapWords());
  EXPECT_FALSE(kRgb565.TakesBitmapWords());
  for (const PixelFormat& format : {kRgb565, kRgb101010, kBgr888, kPacked24Msb, kNative})
    EXPECT_TRUE(format.Convertible());
  PixelFormat pseudo{8, 8, 32, 0, 0, 0, false};
  EXPECT_FALSE(pseudo.Convertible()) << "no masks: pseudo-colour";
  PixelFormat gapped = kNative;
  gapped.redMask = 0xF0F000;
  EXPECT_FALSE(gapped.Convertible());
  PixelFormat overlapping = kNative;
  overlapping.greenMask = 0xFFFF00;
  EXPECT_FALSE(overlapping.Convertible());
  EXPECT_EQ(kRgb565.RowBytes(3), 8u) << "6 bytes padded to 32 bits";
  EXPECT_EQ(kPacked24Msb.RowBytes(5), 16u);
  EXPECT_EQ(kNative.RowBytes(640), 2560u);
}

}  // namespace
}  // namespace mxq
