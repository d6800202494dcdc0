// The ink mask: what it records, replayed as fills on a screen, is exactly the bitmap's picture,
// and its bits are the bitmap's black; its record stays as small as what was painted.
#include "core/ink_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/scene.h"

namespace mxq {
namespace {

constexpr int kW = 240;
constexpr int kH = 160;
constexpr std::uint64_t kSeed = 99;

// What a display server that is sent the mask's paintings shows.
struct Screen {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kW * kH, 0x12345678);
  int fills = 0;
  void Show(InkMask& mask) {
    mask.ForEachPaint([&](const InkMask::Painting& painting) {
      for (const Rect& area : painting.areas) {
        ++fills;
        for (int y = area.top; y < area.bottom; ++y) {
          std::fill_n(&pixels[y * kW + area.left], area.right - area.left, PixelFromColour(painting.colour));
        }
      }
    });
    mask.ClearPainted();
  }
};

struct Case {
  const char* name;
  Settings settings;
};

class InkMaskSceneTest : public testing::TestWithParam<Case> {};

TEST_P(InkMaskSceneTest, ItsPaintingsShowTheBitmapAndItsBitsAreItsBlack) {
  const Settings settings = GetParam().settings;
  Scene bitmap(settings, RandomGenerator::ReproducibleSeeds(kSeed));
  MaskScene mask(settings, RandomGenerator::ReproducibleSeeds(kSeed));
  Screen screen;
  bitmap.Make(kW, kH);  // the first ticks on the white start, as behind the setup dialog
  mask.Make(kW, kH);
  for (int tick = 0; tick < 600; ++tick) {
    if (tick == 10 || tick == 300) {
      bitmap.Restart();
      mask.Restart();
    }
    bitmap.Tick();
    mask.Tick();
    screen.Show(mask.GetPicture());
    ASSERT_TRUE(std::equal(screen.pixels.begin(), screen.pixels.end(), bitmap.GetPicture().Data())) << tick;
    if (tick % 50 != 0) continue;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool black = bitmap.GetPicture().Data()[y * kW + x] == PixelFromColour(kBlack);
        ASSERT_EQ(mask.GetPicture().GetCanvas().Pixels(x, y) == kBlack, black) << x << "," << y << " tick " << tick;
      }
    }
  }
}

// NumBugs, BugThick, BugLength, BugSpeed, BugTrails, BugBounce; long steps leave the raster.
INSTANTIATE_TEST_SUITE_P(Settings, InkMaskSceneTest,
                         testing::Values(Case{"defaults", Settings{}}, Case{"thin", Settings{60, 1, 15, 10, 0, -3}},
                                         Case{"wide_odd", Settings{50, 9, 30, 20, 0, 5}},
                                         Case{"wide_even", Settings{50, 10, 30, 20, 0, 5}},
                                         Case{"trailing", Settings{20, 2, 9, 8, 1, 5}},
                                         Case{"clipped", Settings{200, 30, 400, 0, 0, 5}},
                                         Case{"clipped_thin_trailing", Settings{100, 1, 300, 0, 1, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InkMaskTest, AColourTheDisplayShowsAsBlackIsBlack) {
  InkMask mask(InkMask::BlackBelow{8, 4, 8});  // a 16-bit display keeps 5, 6 and 5 bits
  mask.SetSize(8, 8);
  Canvas& canvas = mask.GetCanvas();
  canvas.SetBrushColor(kBlack);
  canvas.FillRect(mask.Bounds());
  mask.ClearPainted();
  canvas.SetBrushColor(0x000008);  // the first red it shows
  canvas.FillRect({0, 0, 8, 8});
  canvas.SetPenColor(0x070307);  // below each channel's step: the display's black
  canvas.MoveTo(0, 1);
  canvas.LineTo(4, 1);
  EXPECT_EQ(canvas.Pixels(1, 1), kBlack);
  EXPECT_NE(canvas.Pixels(5, 5), kBlack);
  std::vector<Colour> colours;
  mask.ForEachPaint([&](const InkMask::Painting& painting) { colours.push_back(painting.colour); });
  EXPECT_EQ(colours, (std::vector<Colour>{0x000008, kBlack})) << "drawn as the black it shows as";
}

TEST(InkMaskTest, AFillOverAllThatWasRecordedReplacesTheRecord) {
  InkMask mask;
  mask.SetSize(kW, kH);
  Canvas& canvas = mask.GetCanvas();
  canvas.SetPenColor(0x0000FF);
  canvas.SetPenWidth(5);
  canvas.MoveTo(10, 10);
  canvas.LineTo(100, 50);
  canvas.SetBrushColor(kBlack);
  canvas.FillRect(mask.Bounds());  // the white start, the line and the wipe: one black fill
  std::vector<Rect> areas;
  mask.ForEachPaint([&](const InkMask::Painting& painting) {
    EXPECT_EQ(painting.colour, kBlack);
    areas.insert(areas.end(), painting.areas.begin(), painting.areas.end());
  });
  EXPECT_EQ(areas, std::vector<Rect>{mask.Bounds()});
  mask.ClearPainted();
  EXPECT_TRUE(mask.NothingPainted());
}

TEST(InkMaskTest, ItsInkRunsAreExactlyThePixelsThatAreNotBlack) {
  InkMask mask;
  mask.SetSize(130, 3);  // rows over three words
  Canvas& canvas = mask.GetCanvas();
  canvas.SetBrushColor(kBlack);
  canvas.FillRect({0, 0, 130, 1});
  canvas.FillRect({63, 1, 65, 2});
  canvas.FillRect({0, 2, 1, 3});
  canvas.FillRect({129, 2, 130, 3});
  std::vector<Rect> runs;
  mask.ForEachInkRun([&](const Rect& run) { runs.push_back(run); });
  EXPECT_EQ(runs, (std::vector<Rect>{{0, 1, 63, 2}, {65, 1, 130, 2}, {1, 2, 129, 3}}));
}

TEST(InkMaskTest, ItsMemoryIsABitAPixel) {
  InkMask mask;
  mask.SetSize(3840, 2160);
  EXPECT_EQ(mask.Bytes(), 3840u * 2160u / 8u);
  mask.SetSize(0, 0);
  EXPECT_FALSE(mask.HasPixels());
  EXPECT_EQ(mask.Bytes(), 0u);
}

}  // namespace
}  // namespace mxq
