// The ink's box: a tick's ink replayed in it is exactly the bitmap's picture there, and the
// bitmap is black everywhere else; the box holds the ink, keeps still while it can, and shrinks
// once the ink has gone from most of it.
#include "core/ink_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scene.h"

namespace mxq {
namespace {

constexpr int kW = 320;
constexpr int kH = 200;
constexpr std::uint64_t kSeed = 7;

struct Case {
  const char* name;
  Settings settings;
  int grain;  // the display's scale times a step
};

class InkBoxSceneTest : public testing::TestWithParam<Case> {};

TEST_P(InkBoxSceneTest, TheBoxShowsTheBitmapAndAllElseIsBlack) {
  const Case& param = GetParam();
  Scene bitmap(param.settings, RandomGenerator::ReproducibleSeeds(kSeed));
  MaskScene mask(param.settings, RandomGenerator::ReproducibleSeeds(kSeed));
  bitmap.Reset(kW, kH);
  mask.Reset(kW, kH);
  Rect box;
  int moves = 0;
  for (int tick = 0; tick < 400; ++tick) {
    if (tick == 200) {
      bitmap.Restart();
      mask.Restart();
    }
    bitmap.Tick();
    mask.Tick();
    if (tick % 3 == 1) continue;  // not shown: the next box has two ticks' record
    const Rect ink = mask.GetPicture().InkBounds();
    const Rect next = InkBox(ink, box, param.grain, mask.GetPicture().Bounds());
    moves += next != box;
    box = next;
    ASSERT_TRUE(box.Contains(ink)) << tick;
    ASSERT_EQ(box.left % param.grain, 0);
    ASSERT_EQ(box.top % param.grain, 0);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(box.Area()), 0x12345678);
    DrawRecord(mask.GetPicture(), box, pixels);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool inside = box.Contains(Rect{x, y, x + 1, y + 1});
        const std::uint32_t shown =
            inside ? pixels[static_cast<std::size_t>(y - box.top) * (box.right - box.left) + (x - box.left)]
                   : PixelFromColour(kBlack);
        ASSERT_EQ(shown, bitmap.GetPicture().Data()[y * kW + x]) << x << "," << y << " tick " << tick;
      }
    }
    mask.GetPicture().ClearPainted();
  }
  EXPECT_LT(moves, 200) << "the box keeps still while the ink stays in it";
}

// NumBugs, BugThick, BugLength, BugSpeed, BugTrails, BugBounce.
INSTANTIATE_TEST_SUITE_P(Settings, InkBoxSceneTest,
                         testing::Values(Case{"defaults", Settings{}, 32}, Case{"scale_2", Settings{}, 64},
                                         Case{"scale_3", Settings{}, 96},
                                         Case{"few_wide", Settings{3, 21, 30, 12, 0, 5}, 32},
                                         Case{"max", Settings{200, 100, 20, 19, 0, 5}, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InkBoxTest, ItFollowsTheInkAndShrinksOnceTheInkHasLeftMostOfIt) {
  const Rect bounds{0, 0, 1000, 600};
  const Rect first = InkBox({100, 100, 110, 105}, {}, 32, bounds);
  EXPECT_EQ(first, (Rect{64, 64, 160, 160}));
  EXPECT_EQ(InkBox({120, 120, 130, 130}, first, 32, bounds), first) << "still inside: kept";
  EXPECT_EQ(InkBox({}, first, 32, bounds), first) << "no ink: kept";
  const Rect grown = InkBox({100, 100, 200, 105}, first, 32, bounds);
  EXPECT_EQ(grown, (Rect{64, 64, 256, 160})) << "out of it: made anew";
  const Rect wide = InkBox({10, 10, 990, 590}, grown, 32, bounds);
  EXPECT_EQ(wide, bounds) << "never past the picture";
  EXPECT_EQ(InkBox({500, 300, 510, 310}, wide, 32, bounds), (Rect{448, 256, 544, 352})) << "mostly empty: shrunk";
}

}  // namespace
}  // namespace mxq
