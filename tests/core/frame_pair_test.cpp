// The frame pair: the saver never draws in a frame the compositor holds, a second frame is asked
// for only when the first is still held, and a frame it comes back to is brought up to date,
// exactly where it is stale.
#include "core/frame_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mxq {
namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 4;

class FramePairTest : public testing::Test {
 protected:
  void SetUp() override { pair_.Reset(kWidth, kHeight, first_); }

  // Paints the area in the frame drawn in, with the value, and hands it over.
  std::size_t DrawAndHand(const Rect& area, std::uint32_t value) {
    const auto pixels = pair_.DrawingPixels();
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) pixels[static_cast<std::size_t>(y * kWidth + x)] = value;
    }
    const Rect drawn[] = {area};
    return pair_.Hand(drawn);
  }

  std::vector<std::uint32_t> first_ = std::vector<std::uint32_t>(kWidth * kHeight, 0);
  std::vector<std::uint32_t> second_ = std::vector<std::uint32_t>(kWidth * kHeight, 7);
  FramePair pair_;
};

TEST_F(FramePairTest, AHeldFrameIsNeverDrawnIn) {
  EXPECT_EQ(pair_.Drawing(), 0u);
  EXPECT_TRUE(pair_.FreeToDraw()) << "neither is held";
  EXPECT_FALSE(pair_.NeedsSecond());
  EXPECT_EQ(DrawAndHand({0, 0, kWidth, kHeight}, 1), 0u);
  EXPECT_TRUE(pair_.DrawingHeld());
  EXPECT_TRUE(pair_.NeedsSecond());
  EXPECT_FALSE(pair_.FreeToDraw()) << "held, and no second";
  pair_.GiveSecond(second_);
  EXPECT_FALSE(pair_.NeedsSecond());
  ASSERT_TRUE(pair_.FreeToDraw());
  EXPECT_EQ(pair_.Drawing(), 1u) << "the other one";
  EXPECT_EQ(DrawAndHand({0, 0, 1, 1}, 2), 1u);
  EXPECT_FALSE(pair_.FreeToDraw()) << "both are held";
  pair_.Released(0);
  ASSERT_TRUE(pair_.FreeToDraw());
  EXPECT_EQ(pair_.Drawing(), 0u);
}

TEST_F(FramePairTest, AFrameComingBackCatchesUpExactlyWhereItIsStale) {
  DrawAndHand({0, 0, kWidth, kHeight}, 1);  // the first picture, whole
  pair_.GiveSecond(second_);
  ASSERT_TRUE(pair_.FreeToDraw());
  EXPECT_EQ(second_, std::vector<std::uint32_t>(kWidth * kHeight, 1)) << "the second frame was wholly stale";
  DrawAndHand({2, 1, 4, 3}, 5);  // a small change in the second
  pair_.Released(0);
  first_[0] = 9;  // marks a pixel outside every stale area: it must stay
  ASSERT_TRUE(pair_.FreeToDraw());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool changed = x >= 2 && x < 4 && y >= 1 && y < 3;
      const std::uint32_t expected = changed ? 5 : (x == 0 && y == 0 ? 9 : 1);
      EXPECT_EQ(first_[static_cast<std::size_t>(y * kWidth + x)], expected) << x << "," << y;
    }
  }
}

TEST_F(FramePairTest, AFrameLetGoBeforeTheNextTickIsDrawnInAgainAndNeedsNoSecond) {
  pair_.Released(1);  // a release of a frame never handed over changes nothing
  EXPECT_TRUE(pair_.FreeToDraw());
  EXPECT_EQ(DrawAndHand({0, 0, 2, 2}, 3), 0u);
  pair_.Released(0);  // the compositor copied it at once
  EXPECT_FALSE(pair_.NeedsSecond());
  ASSERT_TRUE(pair_.FreeToDraw());
  EXPECT_EQ(pair_.Drawing(), 0u);
  EXPECT_EQ(second_, std::vector<std::uint32_t>(kWidth * kHeight, 7)) << "nothing copied while the first is free";
}

}  // namespace
}  // namespace mxq
