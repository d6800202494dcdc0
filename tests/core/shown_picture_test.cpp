// The picture a window shows, as the saver keeps it: the fills it gives change exactly the pixels
// whose colour changes, each once, and leave the window showing what the bitmap of the same scene
// holds.
#include "core/shown_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/bitmap.h"
#include "core/scene.h"

namespace mxq {
namespace {

constexpr int kW = 240;
constexpr int kH = 160;

// A window of a display server: black as it is made, then the fills it is sent.
struct Window {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kW * kH, PixelFromColour(kBlack));
  std::vector<int> fillsOf = std::vector<int>(kW * kH, 0);  // of the last Apply, each pixel's
  std::int64_t filled = 0;

  void Apply(const std::vector<ShownPicture::Fills>& changes) {
    std::fill(fillsOf.begin(), fillsOf.end(), 0);
    filled = 0;
    for (const ShownPicture::Fills& fills : changes) {
      for (const Rect& area : fills.areas) {
        for (int y = area.top; y < area.bottom; ++y) {
          for (int x = area.left; x < area.right; ++x) {
            pixels[y * kW + x] = PixelFromColour(fills.colour);
            ++fillsOf[y * kW + x];
            ++filled;
          }
        }
      }
    }
  }
};

struct SceneCase {
  const char* name;
  Settings settings;
};

class ShownPictureSceneTest : public testing::TestWithParam<SceneCase> {};

TEST_P(ShownPictureSceneTest, ItsFillsChangeExactlyWhatChangesAndShowTheBitmap) {
  const Settings settings = GetParam().settings;
  MaskScene mask(settings, RandomGenerator::ReproducibleSeeds(7));
  Scene bitmap(settings, RandomGenerator::ReproducibleSeeds(7));
  mask.Reset(kW, kH);
  bitmap.Reset(kW, kH);
  mask.GetPicture().ClearPainted();  // the server shows a new window black
  ShownPicture shown;
  shown.SetBlack(kH);
  Window window;
  std::vector<std::uint32_t> before;
  for (int tick = 0; tick < 400; ++tick) {
    before.assign(bitmap.GetPicture().Data(), bitmap.GetPicture().Data() + kW * kH);
    if (tick == 200) {  // a repaint: the picture black, a new swarm, shown with the tick
      mask.Restart();
      bitmap.Restart();
    }
    mask.Tick();
    bitmap.Tick();
    ASSERT_TRUE(shown.Known());
    window.Apply(shown.Changes(mask.GetPicture()));
    mask.GetPicture().ClearPainted();

    const std::uint32_t* now = bitmap.GetPicture().Data();
    ASSERT_TRUE(std::equal(window.pixels.begin(), window.pixels.end(), now)) << "tick " << tick;
    std::int64_t changed = 0;
    for (int p = 0; p < kW * kH; ++p) {
      changed += before[p] != now[p];
      ASSERT_LE(window.fillsOf[p], 1) << "tick " << tick << ", pixel " << p;
      ASSERT_EQ(window.fillsOf[p] == 1, before[p] != now[p]) << "tick " << tick << ", pixel " << p;
    }
    ASSERT_EQ(window.filled, changed) << "tick " << tick;
    if (tick % 50 != 0) continue;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(PixelFromColour(shown.At(x, y)), now[y * kW + x]) << x << "," << y << " at tick " << tick;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, ShownPictureSceneTest,
                         testing::Values(SceneCase{"defaults", Settings{}},
                                         SceneCase{"max", Settings{200, 100, 20, 19, 0, 5}},
                                         SceneCase{"many_thin", Settings{60, 1, 9, 8, 0, 5}},
                                         SceneCase{"trails", Settings{40, 5, 9, 8, 1, 5}},
                                         SceneCase{"wide_slow", Settings{30, 30, 3, 1, 0, -5}}),
                         [](const testing::TestParamInfo<SceneCase>& info) { return info.param.name; });

// Fills of a few hand-made records on a window known black.
struct RecordCase {
  const char* name;
  // Painted, in order, on a black window; then a second record, whose fills are counted.
  std::vector<std::pair<Rect, Colour>> first;
  std::vector<std::pair<Rect, Colour>> second;
  std::int64_t filledBySecond;
};

class ShownPictureRecordTest : public testing::TestWithParam<RecordCase> {};

TEST_P(ShownPictureRecordTest, SendsOnlyWhatChangesColour) {
  const RecordCase& record = GetParam();
  InkMask mask;
  mask.SetSize(kW, kH);
  mask.GetCanvas().SetBrushColor(kBlack);
  mask.GetCanvas().FillRect(mask.Bounds());
  mask.ClearPainted();
  ShownPicture shown;
  shown.SetBlack(kH);
  Window window;
  const auto paint = [&](const std::vector<std::pair<Rect, Colour>>& paints) {
    for (const auto& [area, colour] : paints) {
      mask.GetCanvas().SetBrushColor(colour);
      mask.GetCanvas().FillRect(area);
    }
    window.Apply(shown.Changes(mask));
    mask.ClearPainted();
  };
  paint(record.first);
  paint(record.second);
  EXPECT_EQ(window.filled, record.filledBySecond);
  // And the window shows the paints as they lie.
  Bitmap reference;
  reference.SetSize(kW, kH);
  reference.GetCanvas().SetBrushColor(kBlack);
  reference.GetCanvas().FillRect(reference.Bounds());
  for (const auto* paints : {&record.first, &record.second}) {
    for (const auto& [area, colour] : *paints) {
      reference.GetCanvas().SetBrushColor(colour);
      reference.GetCanvas().FillRect(area);
    }
  }
  EXPECT_TRUE(std::equal(window.pixels.begin(), window.pixels.end(), reference.Data()));
}

constexpr Colour kRed = 0x0000FF;
constexpr Colour kBlue = 0xFF0000;

INSTANTIATE_TEST_SUITE_P(
    Records, ShownPictureRecordTest,
    testing::Values(RecordCase{"the_same_stroke_again", {{{10, 10, 30, 20}, kRed}}, {{{10, 10, 30, 20}, kRed}}, 0},
                    RecordCase{"wiped_and_drawn_again",
                               {{{10, 10, 30, 20}, kRed}},
                               {{{0, 0, 100, 100}, kBlack}, {{10, 10, 30, 20}, kRed}},
                               0},
                    RecordCase{"moved_by_five",
                               {{{10, 10, 30, 20}, kRed}},
                               {{{10, 10, 30, 20}, kBlack}, {{15, 10, 35, 20}, kRed}},
                               2 * 5 * 10},
                    RecordCase{"a_wipe_of_black", {}, {{{0, 0, kW, kH}, kBlack}}, 0},
                    RecordCase{
                        "another_colour_over_part", {{{10, 10, 30, 20}, kRed}}, {{{20, 5, 40, 15}, kBlue}}, 20 * 10},
                    RecordCase{"crossing_strokes_in_one_row",
                               {{{0, 0, 50, 1}, kRed}, {{60, 0, 90, 1}, kBlue}},
                               {{{40, 0, 70, 1}, kBlue}, {{45, 0, 55, 1}, kRed}, {{0, 0, 10, 1}, kBlack}},
                               // 40..45 red to blue, 50..55 black to red, 55..60 black to blue, 0..10 red to black
                               5 + 5 + 5 + 10}),
    [](const testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

TEST(ShownPictureTest, TooManyRunsForgetThePictureAfterFillsThatAreStillRight) {
  constexpr int kWide = 1024;
  constexpr int kRows = 160;  // half of it, a run each: more runs than are kept
  static_assert(std::size_t{kWide / 2} * kRows > ShownPicture::kMaxRuns);
  InkMask mask;
  mask.SetSize(kWide, kRows);
  mask.GetCanvas().SetBrushColor(kBlack);
  mask.GetCanvas().FillRect(mask.Bounds());
  mask.ClearPainted();
  ShownPicture shown;
  shown.SetBlack(kRows);
  mask.GetCanvas().SetBrushColor(kRed);
  for (int x = 0; x < kWide; x += 2) mask.GetCanvas().FillRect({x, 0, x + 1, kRows});
  std::int64_t filled = 0;
  for (const ShownPicture::Fills& fills : shown.Changes(mask)) {
    EXPECT_EQ(fills.colour, kRed);
    for (const Rect& area : fills.areas) filled += area.Area();
  }
  EXPECT_EQ(filled, std::int64_t{kWide / 2} * kRows);
  EXPECT_FALSE(shown.Known());
}

}  // namespace
}  // namespace mxq
