// The ink's boxes: a tick's ink replayed in them is exactly the bitmap's picture there, and the
// bitmap is black everywhere else; the boxes hold the ink, keep still while they can, and shrink
// once the ink has gone from most of them.
#include "core/ink_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/scene.h"

namespace mxq {
namespace {

// Checks InkBoxes in two ways. The scene test runs a Scene and a MaskScene from the same seed in
// step, replays the mask's record into the boxes with DrawRecord, and compares the assembled
// screen with the bitmap pixel by pixel. The second test feeds hand-made ink areas to InkBoxes and
// checks the exact boxes. In both, the boxes array lives across calls, since the new boxes depend
// on the previous ones.
constexpr int kW = 320;
constexpr int kH = 200;
constexpr std::uint64_t kSeed = 7;

struct Case {
  const char* name;
  Settings settings;
  int grain;  // the display's scale times a step
};

class InkBoxSceneTest : public testing::TestWithParam<Case> {};

TEST_P(InkBoxSceneTest, TheBoxesShowTheBitmapAndAllElseIsBlack) {
  const Case& param = GetParam();
  Scene bitmap(param.settings, RandomGenerator::ReproducibleSeeds(kSeed));
  // The equal seed makes the two scenes comparable, so every Reset, Restart and Tick has to be
  // given to both.
  MaskScene mask(param.settings, RandomGenerator::ReproducibleSeeds(kSeed));
  bitmap.Reset(kW, kH);
  mask.Reset(kW, kH);
  std::array<Rect, kInkBoxes> boxes{};
  int moves = 0;
  int shown = 0;
  for (int tick = 0; tick < 400; ++tick) {
    if (tick == 200) {
      bitmap.Restart();
      mask.Restart();
    }
    bitmap.Tick();
    mask.Tick();
    // Skipping also passes over ClearPainted, so the record keeps growing until the next shown
    // tick.
    if (tick % 3 == 1) continue;  // not shown: the next boxes have two ticks' record
    const std::array<Rect, kInkBoxes> before = boxes;
    InkBoxes(mask.GetPicture().InkAreas(), boxes, param.grain, mask.GetPicture().Bounds());
    // Counts each non-empty box that differs from its previous state. Of 400 ticks 133 are
    // skipped, so the total must stay below 267.
    for (std::size_t b = 0; b < kInkBoxes; ++b) moves += !boxes[b].Empty() && boxes[b] != before[b];
    ++shown;
    // What a compositor shows: black, then each box's pixels over it, in order.
    std::vector<std::uint32_t> screen(kW * kH, PixelFromColour(kBlack));
    for (const Rect& box : boxes) {
      if (box.Empty()) continue;
      ASSERT_TRUE(mask.GetPicture().Bounds().Contains(box));
      // Only the left and top edges are checked for the grain, because the right and bottom may be
      // cut at the picture's edge: 200 is no multiple of 32.
      ASSERT_EQ(box.left % param.grain, 0);
      ASSERT_EQ(box.top % param.grain, 0);
      // The filler is not black, so a pixel that DrawRecord leaves unwritten shows up in the
      // comparison.
      std::vector<std::uint32_t> pixels(static_cast<std::size_t>(box.Area()), 0x12345678);
      DrawRecord(mask.GetPicture(), box, pixels);
      for (int y = box.top; y < box.bottom; ++y) {
        // The buffer holds the box alone, so its rows are as wide as the box and start at its top
        // left corner.
        std::copy_n(&pixels[static_cast<std::size_t>(y - box.top) * (box.right - box.left)], box.right - box.left,
                    &screen[y * kW + box.left]);
      }
    }
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(screen[y * kW + x], bitmap.GetPicture().Data()[y * kW + x]) << x << "," << y << " tick " << tick;
      }
    }
    mask.GetPicture().ClearPainted();
  }
  EXPECT_LT(moves, shown) << "the boxes keep still while the ink stays in them";
}

// NumBugs, BugThick, BugLength, BugSpeed, BugTrails, BugBounce.
INSTANTIATE_TEST_SUITE_P(Settings, InkBoxSceneTest,
                         testing::Values(Case{"defaults", Settings{}, 32}, Case{"scale_2", Settings{}, 64},
                                         Case{"scale_3", Settings{}, 96},
                                         Case{"few_wide", Settings{3, 21, 30, 12, 0, 5}, 32},
                                         Case{"many", Settings{40, 3, 9, 8, 0, 5}, 16},
                                         Case{"max", Settings{200, 100, 20, 19, 0, 5}, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InkBoxTest, EachGroupOfInkHasABoxThatFollowsItAndShrinksOnceTheInkHasLeftMostOfIt) {
  const Rect bounds{0, 0, 1000, 600};
  std::array<Rect, kInkBoxes> boxes{};
  // Each call starts from the boxes the last one left, so the order of the expectations below
  // matters.
  const auto next = [&](std::vector<Rect> ink) {
    InkBoxes(ink, boxes, 32, bounds);
    std::vector<Rect> held;
    std::copy_if(boxes.begin(), boxes.end(), std::back_inserter(held), [](const Rect& box) { return !box.Empty(); });
    return held;
  };
  // The edges go out to multiples of 32 with one more step around: 100 becomes 96 and then 64, 130
  // becomes 160 and then 192.
  EXPECT_EQ(next({{100, 100, 110, 105}, {120, 100, 130, 105}, {700, 400, 710, 410}}),
            (std::vector<Rect>{{64, 64, 192, 160}, {640, 352, 768, 448}}))
      << "areas near each other share a box, one far away has its own";
  EXPECT_EQ(next({{120, 120, 130, 130}, {700, 400, 705, 405}}),
            (std::vector<Rect>{{64, 64, 192, 160}, {640, 352, 768, 448}}))
      << "still inside: kept";
  // Ink up to 200 passes the first box's right edge at 192, so that box is remade up to 256 while
  // the other stays.
  EXPECT_EQ(next({{100, 100, 200, 105}, {700, 400, 705, 405}}),
            (std::vector<Rect>{{64, 64, 256, 160}, {640, 352, 768, 448}}))
      << "out of its box: made anew";
  EXPECT_EQ(next({{10, 10, 990, 590}}), std::vector<Rect>{bounds}) << "never past the picture; the other box goes";
  EXPECT_EQ(next({{500, 300, 510, 310}}), (std::vector<Rect>{{448, 256, 544, 352}})) << "mostly empty: shrunk";
  EXPECT_TRUE(next({}).empty()) << "no ink, no box";
  std::vector<Rect> scattered;
  // Ten columns 100 apart in two rows 300 apart; number 13 lies at 300, 300.
  for (int i = 0; i < 20; ++i) scattered.push_back({i % 10 * 100, i / 10 * 300, i % 10 * 100 + 4, i / 10 * 300 + 4});
  const std::vector<Rect> few = next(scattered);
  EXPECT_EQ(few.size(), kInkBoxes) << "never more boxes than that";
  // Groups that have to share a box must still be covered whole.
  for (const Rect& area : scattered) {
    EXPECT_TRUE(std::any_of(few.begin(), few.end(), [&](const Rect& box) { return box.Contains(area); }));
  }
}

}  // namespace
}  // namespace mxq
