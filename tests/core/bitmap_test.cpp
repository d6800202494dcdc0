// The canvas: line semantics, clipping, fills, pixel reads and the record of drawn areas.
#include "core/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "line_reference.h"

namespace mxq {
namespace {

// Draws lines and fills on bitmaps and compares the pixels with hand-written sets, with a larger
// drawing of the same line, or with the predicates of line_reference.h. Most canvas tests share
// CanvasTest: Prepare blackens the bitmap and sets a red pen, Line strokes, and Red gathers the
// painted coordinates as a set, so the order of painting plays no part. The last tests leave the
// canvas and hold RectSet to its limits on count, coverage and joining.
constexpr Colour kRed = 0x0000FF;

using PixelSet = std::set<std::pair<int, int>>;

// Reads the stored pixels directly, row after row with no padding between them, so the result does
// not depend on Canvas::Pixels, which has checks of its own.
PixelSet PixelsOf(const Bitmap& bitmap, Colour colour) {
  PixelSet found;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (bitmap.Data()[y * bitmap.Width() + x] == PixelFromColour(colour)) found.insert({x, y});
    }
  }
  return found;
}

// A black bitmap with a red pen of the given width.
class CanvasTest : public ::testing::Test {
 protected:
  // The fill is needed because a new bitmap is white. It also lets one test call Prepare
  // repeatedly, each time starting from black.
  void Prepare(int width, int height, int penWidth) {
    bitmap_.SetSize(width, height);
    canvas().SetBrushColor(kBlack);
    canvas().FillRect(bitmap_.Bounds());
    canvas().SetPenColor(kRed);
    canvas().SetPenWidth(penWidth);
  }
  void Line(int x0, int y0, int x1, int y1) {
    canvas().MoveTo(x0, y0);
    canvas().LineTo(x1, y1);
  }
  Canvas& canvas() { return bitmap_.GetCanvas(); }
  PixelSet Red() const { return PixelsOf(bitmap_, kRed); }

  Bitmap bitmap_;
};

TEST_F(CanvasTest, ColoursAreStoredAsTheScreenShowsThem) {
  // A Colour holds red in its lowest byte and a pixel holds blue there: red 0x11, green 0x22 and
  // blue 0x33 swap ends, and the pixel gains a top byte of 0xFF.
  EXPECT_EQ(PixelFromColour(0x00332211), 0xFF112233u);
  EXPECT_EQ(ColourFromPixel(0xFF112233u), 0x00332211u);
  Prepare(4, 4, 1);
  canvas().SetBrushColor(0x00332211);
  canvas().FillRect({1, 1, 2, 2});
  EXPECT_EQ(bitmap_.Data()[1 * 4 + 1], 0xFF112233u);
  EXPECT_EQ(canvas().Pixels(1, 1), 0x00332211u);
}

TEST_F(CanvasTest, ANewBitmapIsWhiteAndOutsideReadsAllBits) {
  bitmap_.SetSize(3, 2);
  EXPECT_EQ(canvas().Pixels(0, 0), kWhite);
  EXPECT_EQ(canvas().Pixels(2, 1), kWhite);
  // With a size of 3 x 2, x = 3 and y = 2 are the first coordinates past the edges, so a bound
  // that is off by one shows here.
  for (const auto& [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {-32768, 32767}}) {
    EXPECT_EQ(canvas().Pixels(x, y), kInvalidColour) << x << "," << y;
  }
}

// The expected pixels include the start point but not the end point, so a line whose two ends
// coincide expects an empty set.
struct ThinCase {
  const char* name;
  int x0, y0, x1, y1;
  PixelSet expected;
};

class ThinLineTest : public CanvasTest, public ::testing::WithParamInterface<ThinCase> {};

TEST_P(ThinLineTest, LeavesTheEndPointUnpainted) {
  const ThinCase& c = GetParam();
  Prepare(8, 8, 1);
  Line(c.x0, c.y0, c.x1, c.y1);
  EXPECT_EQ(Red(), c.expected);
}

// In "shallow" the exact rows at x = 1 and x = 3 are 0.5 and 1.5, and both ties go to the larger
// y, giving 1 and 2. "from_outside" loses x = -2 and -1 to the clip and x = 2 as its end point.
INSTANTIATE_TEST_SUITE_P(Shapes, ThinLineTest,
                         ::testing::Values(ThinCase{"right", 1, 1, 4, 1, {{1, 1}, {2, 1}, {3, 1}}},
                                           ThinCase{"left", 4, 1, 1, 1, {{4, 1}, {3, 1}, {2, 1}}},
                                           ThinCase{"down", 2, 1, 2, 3, {{2, 1}, {2, 2}}},
                                           ThinCase{"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
                                           ThinCase{"up_left_diagonal", 3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}}},
                                           ThinCase{"shallow", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
                                           ThinCase{"point", 3, 3, 3, 3, {}},
                                           ThinCase{"from_outside", -2, 1, 2, 1, {{0, 1}, {1, 1}}},
                                           ThinCase{"all_outside", -5, -5, -1, -9, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, PenWidthZeroIsThinAndNegativeKeepsThePrevious) {
  Prepare(8, 8, 0);
  Line(1, 1, 4, 1);
  // Three pixels, x = 1 to 3: width 0 leaves the end point out just as width 1 does.
  EXPECT_EQ(Red().size(), 3u);
  canvas().SetPenWidth(3);
  canvas().SetPenWidth(-1);
  EXPECT_EQ(canvas().PenWidth(), 3);
}

TEST_F(CanvasTest, AWidePenHasRoundEndsThatCoverTheEndPoint) {
  Prepare(20, 20, 5);
  Line(10, 10, 10, 10);  // a dot: a disc of diameter 5
  const PixelSet disc = Red();
  EXPECT_EQ(disc.size(), 21u);  // 5 x 5 without its four corners
  EXPECT_TRUE(disc.count({10, 10}) && disc.count({8, 10}) && disc.count({12, 10}) && disc.count({10, 8}));
  EXPECT_FALSE(disc.count({8, 8}));

  Prepare(20, 20, 5);
  Line(5, 10, 14, 10);
  const PixelSet line = Red();
  // The pen reaches 2 pixels past each centre: 14 + 2 = 16 and 5 - 2 = 3, so 17 stays black.
  EXPECT_TRUE(line.count({14, 10}) && line.count({16, 10}) && line.count({3, 10})) << "round ends";
  EXPECT_FALSE(line.count({17, 10}));
  for (int x = 5; x <= 14; ++x) {
    for (int y = 8; y <= 12; ++y) EXPECT_TRUE(line.count({x, y})) << x << "," << y;
    EXPECT_FALSE(line.count({x, 7}) || line.count({x, 13})) << "exactly 5 across";
  }
}

TEST_F(CanvasTest, AnEvenWidthIsExactlyThatWideAcross) {
  Prepare(20, 20, 4);
  Line(5, 10, 14, 10);
  int across = 0;
  // Column 9 is 4 or more pixels from both end points, beyond the round ends. The rows are counted
  // and not named, since an even width has no middle row and the test leaves open which side gets
  // the extra one.
  for (int y = 0; y < 20; ++y) across += Red().count({9, y});
  EXPECT_EQ(across, 4);
  EXPECT_TRUE(Red().count({14, 10})) << "covers the end point";
}

// Drawing on a small bitmap must paint exactly the pixels that the same line paints, within
// that area, on a bitmap large enough to hold the whole line.
TEST_F(CanvasTest, ClippingPaintsWhatTheWholeLineWouldPaint) {
  constexpr int kBig = 240;
  constexpr int kOffset = 90;  // the small bitmap's place inside the big one
  constexpr int kSmall = 60;
  // End points in the big bitmap's coordinates, some of them outside it too. The line from 60,60
  // to 130,70 stays above row 90 even with the pen 30 wide, so there the small bitmap must stay
  // black.
  const int ends[][4] = {{-30, 5, 200, 40},    {100, 100, 10, 230}, {0, 0, 239, 239},  {30, 200, 230, 10},
                         {120, -10, 121, 250}, {-5, 120, 250, 119}, {95, 95, 96, 140}, {60, 60, 130, 70}};
  for (int width : {1, 2, 7, 30}) {
    for (const auto& e : ends) {
      Bitmap big;
      big.SetSize(kBig, kBig);
      big.GetCanvas().SetBrushColor(kBlack);
      big.GetCanvas().FillRect(big.Bounds());
      big.GetCanvas().SetPenColor(kRed);
      big.GetCanvas().SetPenWidth(width);
      big.GetCanvas().MoveTo(e[0], e[1]);
      big.GetCanvas().LineTo(e[2], e[3]);
      PixelSet expected;
      for (const auto& [x, y] : PixelsOf(big, kRed)) {
        if (x >= kOffset && x < kOffset + kSmall && y >= kOffset && y < kOffset + kSmall) {
          expected.insert({x - kOffset, y - kOffset});
        }
      }
      Prepare(kSmall, kSmall, width);
      // The same line moved by the offset: 95,95 to 96,140 becomes 5,5 to 6,50.
      Line(e[0] - kOffset, e[1] - kOffset, e[2] - kOffset, e[3] - kOffset);
      EXPECT_EQ(Red(), expected) << "width " << width << " from " << e[0] << "," << e[1];
    }
  }
}

TEST_F(CanvasTest, FarEndPointsPaintOnlyTheVisiblePart) {
  Prepare(64, 48, 9);
  Line(-32768, -32768, 32767, 32767);
  EXPECT_TRUE(Red().count({20, 20}));
  Prepare(64, 48, 1);
  // Drawn from right to left, the line crosses the whole of row 10, and its unpainted end point
  // lies far outside: 64 pixels.
  Line(32767, 10, -32768, 10);
  EXPECT_EQ(Red().size(), 64u);
  Prepare(64, 48, 32767);  // a pen wider than the bitmap covers all of it
  // The pen's radius is about 16383, so a dot centred at x = -30000 ends near x = -13617 and
  // reaches no pixel.
  Line(-30000, 0, -30000, 0);
  EXPECT_EQ(Red().size(), 0u);
  Line(0, 0, 1, 0);
  EXPECT_EQ(Red().size(), 64u * 48u);
}

// Every int is a valid end point and every positive int a valid pen width: the pixels painted
// are those the definition of the line gives, also where 2k|dx| or a far row overflows 32 bits.
TEST_F(CanvasTest, LinesAtTheIntExtremesPaintWhatTheDefinitionSays) {
  constexpr int kMin = INT_MIN;
  constexpr int kMax = INT_MAX;
  // From kMin to kMax is a distance of 4294967295, which no 32-bit int holds. The last three
  // entries are single points: nothing for a thin pen, a disc for a wide one.
  const int ends[][4] = {{kMin, kMin, kMax, kMax}, {kMax, kMax, kMin, kMin}, {kMin, 5, kMax, 7},
                         {kMax, -3, kMin, 12},     {3, kMin, 9, kMax},       {kMin, kMax, kMax, kMin},
                         {kMin, 0, 10, 5},         {0, 0, kMax, 1},          {-1, kMin + 1, 20, kMax - 3},
                         {kMax, kMax, kMax, kMax}, {kMin, 3, kMin, 3},       {7, 7, 7, 7}};
  for (int width : {1, 2, 3, 1000, kMax / 2, kMax - 1, kMax}) {
    for (const auto& e : ends) {
      Prepare(24, 16, width);
      Line(e[0], e[1], e[2], e[3]);
      const PixelSet red = Red();
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
          const bool painted = red.count({x, y}) != 0;
          if (width <= 1) {
            EXPECT_EQ(painted, testing::ThinLinePaints(e[0], e[1], e[2], e[3], x, y))
                << x << "," << y << " from " << e[0] << "," << e[1] << " to " << e[2] << "," << e[3];
            continue;
          }
          const testing::Verdict verdict = testing::WideLinePaints(e[0], e[1], e[2], e[3], width, x, y);
          // The reference gives no firm answer for such a pixel, so either result is accepted.
          // Thin lines have no such allowance and are compared at every pixel.
          if (verdict == testing::Verdict::kBorderline) continue;
          EXPECT_EQ(painted, verdict == testing::Verdict::kPainted)
              << x << "," << y << " width " << width << " from " << e[0] << "," << e[1] << " to " << e[2] << ","
              << e[3];
        }
      }
    }
  }
}

TEST(BitmapMemoryTest, DrawsInTheCallersMemoryAndMovesToAnotherWithItsRecords) {
  // Both start as zeros, so the white found after SetSize must have been written by the bitmap.
  // They are declared before the bitmap and so outlive it.
  std::vector<std::uint32_t> first(8 * 4), second(8 * 4);
  Bitmap bitmap;
  bitmap.SetSize(8, 4, first);
  EXPECT_EQ(first[0], PixelFromColour(kWhite)) << "a new bitmap is white, in the caller's memory";
  bitmap.GetCanvas().SetBrushColor(kBlack);
  bitmap.GetCanvas().FillRect(bitmap.Bounds());
  // Drops the record of the fill, so that the one area expected after the switch is the line's.
  bitmap.ClearChanged();
  bitmap.GetCanvas().SetPenColor(kRed);
  bitmap.GetCanvas().MoveTo(1, 1);
  bitmap.GetCanvas().LineTo(3, 1);
  EXPECT_EQ(first[1 * 8 + 1], PixelFromColour(kRed));

  second = first;  // the caller brings the other memory up to date
  // 5 pixels are offered where 8 x 4 = 32 are needed; the refusal must leave the bitmap able to
  // switch afterwards.
  EXPECT_FALSE(bitmap.SwitchMemory(std::span<std::uint32_t>(second).first(5))) << "a size that does not fit";
  ASSERT_TRUE(bitmap.SwitchMemory(second));
  EXPECT_EQ(bitmap.Changed().size(), 1u) << "the records stay";
  bitmap.GetCanvas().MoveTo(1, 2);
  bitmap.GetCanvas().LineTo(3, 2);
  EXPECT_EQ(second[2 * 8 + 1], PixelFromColour(kRed));
  EXPECT_EQ(first[2 * 8 + 1], PixelFromColour(kBlack)) << "the first memory is left alone";
  EXPECT_EQ(bitmap.GetCanvas().Pixels(1, 1), kRed);
}

TEST_F(CanvasTest, FillIncludesLeftAndTopAndExcludesRightAndBottom) {
  Prepare(6, 6, 1);
  canvas().SetBrushColor(kRed);
  // Right 4 and bottom 3 are excluded, which leaves x = 1 to 3 on row 2.
  canvas().FillRect({1, 2, 4, 3});
  EXPECT_EQ(Red(), (PixelSet{{1, 2}, {2, 2}, {3, 2}}));
  canvas().FillRect({-10, -10, 1, 1});
  EXPECT_TRUE(Red().count({0, 0}));
  // Left 4 lies beyond right 2, so nothing is added to the 3 + 1 pixels already red.
  canvas().FillRect({4, 4, 2, 5});  // empty
  EXPECT_EQ(Red().size(), 4u);
}

TEST_F(CanvasTest, ABitmapWithoutPixelsDoesNothing) {
  // One bitmap goes through all four sizes, so each must also hold after another size without
  // pixels.
  for (const auto& [w, h] : {std::pair{0, 0}, {10, 0}, {0, 10}, {-5, 5}}) {
    bitmap_.SetSize(w, h);
    EXPECT_FALSE(bitmap_.HasPixels());
    canvas().SetBrushColor(kRed);
    canvas().FillRect({0, 0, 10, 10});
    canvas().SetPenWidth(5);
    Line(0, 0, 5, 5);
    EXPECT_EQ(canvas().Pixels(0, 0), kInvalidColour);
    EXPECT_TRUE(bitmap_.Changed().empty());
  }
}

TEST_F(CanvasTest, PixelsThatCannotBeHadAreOutOfSystemResources) {
  try {
    // The product, 4 x 10^18 pixels, is far beyond 32 bits, so a size computed in int would
    // overflow before any memory was asked for.
    bitmap_.SetSize(2000000000, 2000000000);
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "Out of system resources");
  }
  EXPECT_FALSE(bitmap_.HasPixels());
  EXPECT_EQ(canvas().Pixels(0, 0), kInvalidColour);
}

// The record of changed areas must cover every pixel that changed.
TEST_F(CanvasTest, ChangedAreasCoverEveryChangedPixel) {
  Prepare(100, 80, 1);
  // Without this the record of Prepare's fill would cover the whole bitmap, and the check below
  // could not fail.
  bitmap_.ClearChanged();
  const std::vector<std::uint32_t> before(bitmap_.Data(), bitmap_.Data() + 100 * 80);
  for (int i = 0; i < 60; ++i) {
    canvas().SetPenWidth(i % 13);
    // Starts and ends run from -10 to 109 across and -10 to 89 down, past all four edges, with pen
    // widths from 0 to 12.
    canvas().MoveTo((i * 37) % 120 - 10, (i * 53) % 100 - 10);
    canvas().LineTo((i * 71) % 120 - 10, (i * 29) % 100 - 10);
  }
  EXPECT_LE(bitmap_.Changed().size(), Bitmap::kChangedRects);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 100; ++x) {
      // The check goes one way only: a recorded area may be larger than what changed, but no
      // changed pixel may lie outside all of them.
      if (bitmap_.Data()[y * 100 + x] == before[y * 100 + x]) continue;
      bool covered = false;
      for (const Rect& r : bitmap_.Changed()) covered |= r.Contains({x, y, x + 1, y + 1});
      ASSERT_TRUE(covered) << x << "," << y;
    }
  }
}

// What a rectangle set promises, whatever its policy of joining: at most N rectangles, which
// cover every pixel of every rectangle added and lie within the bounds of all of them.
template <std::size_t N, Joining kJoining>
void CheckRectSet(std::uint32_t seed) {
  constexpr int kW = 300, kH = 200;
  RectSet<N, kJoining> set;
  std::vector<Rect> added;
  std::uint32_t state = seed;
  const auto next = [&state](int below) {
    state = state * 1664525u + 1013904223u;  // a fixed sequence: the same cases every run
    // The low bits of such a generator repeat after a short period (the lowest merely alternates),
    // so they are shifted out before the remainder is taken. The result lies in 0 to below - 1,
    // and below must be positive.
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(below));
  };
  Rect bounds;
  for (int i = 0; i < 200; ++i) {
    const int size = next(4) == 0 ? 100 : 6;  // small strokes, now and then a large one
    const int left = next(kW - 1), top = next(kH - 1);
    // At least one pixel each way: left is at most 298, so left + 1 still lies within the width of
    // 300. No rectangle added here is empty.
    const Rect rect{left, top, std::min(kW, left + 1 + next(size)), std::min(kH, top + 1 + next(size))};
    set.Add(rect);
    added.push_back(rect);
    bounds = bounds.Empty() ? rect : bounds.United(rect);
    // Looked at after each addition, since a count that is exceeded for a while could shrink again
    // by later joins.
    ASSERT_LE(set.Rects().size(), N) << "after " << i;
  }
  set.Add({5, 5, 5, 9});  // empty: adds nothing
  for (const Rect& held : set.Rects()) EXPECT_TRUE(bounds.Contains(held)) << "within what was added";
  for (const Rect& rect : added) {
    // Pixel by pixel, because a rectangle added may be covered by several held ones together and
    // by none of them alone.
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        bool covered = false;
        for (const Rect& held : set.Rects()) covered |= held.Contains({x, y, x + 1, y + 1});
        ASSERT_TRUE(covered) << x << "," << y;
      }
    }
  }
  set.Clear();
  EXPECT_TRUE(set.Empty());
}

TEST(RectSetTest, HoldsAtMostItsCountAndCoversEveryRectangleAdded) {
  for (const std::uint32_t seed : {1u, 7u, 2024u}) {
    SCOPED_TRACE(seed);
    // A count of 2 forces joins almost at once, while 256 exceeds the 200 rectangles added, so
    // there any join comes from the policy and not from a lack of room.
    CheckRectSet<2, Joining::kLarge>(seed);
    CheckRectSet<8, Joining::kLarge>(seed);
    CheckRectSet<256, Joining::kLarge>(seed);
    CheckRectSet<2, Joining::kTouching>(seed);
    CheckRectSet<8, Joining::kTouching>(seed);
    CheckRectSet<256, Joining::kTouching>(seed);
  }
  RectSet<4> set;
  set.Add({0, 0, 0, 5});
  EXPECT_TRUE(set.Empty()) << "an empty rectangle is no change";
}

// A compositor's damage: the strokes of one bug, each touching the last, are one rectangle, and
// two bugs apart are two.
TEST(RectSetTest, TouchingRectanglesJoinIntoOnePerConnectedArea) {
  RectSet<256, Joining::kTouching> damage;
  for (int step = 0; step < 30; ++step) {
    // Each step moves by 4 and is 10 long, so it overlaps the last by 6. The two bugs take turns,
    // so a rectangle has to join the area it touches and not simply the one added last.
    damage.Add({10 + step * 4, 10, 20 + step * 4, 20});      // one bug crawling right
    damage.Add({400, 300 + step * 4, 410, 310 + step * 4});  // another, far away, crawling down
  }
  ASSERT_EQ(damage.Rects().size(), 2u);
  // The last step is 29: 20 + 29 * 4 = 136 for the right edge, and 310 + 29 * 4 = 426 for the
  // other bug's bottom. The order of the two areas is fixed here as well.
  EXPECT_EQ(damage.Rects()[0], (Rect{10, 10, 136, 20}));
  EXPECT_EQ(damage.Rects()[1], (Rect{400, 300, 410, 426}));
}

}  // namespace
}  // namespace mxq
