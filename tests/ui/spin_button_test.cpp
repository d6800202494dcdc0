// The spin button: its halves, press-and-repeat, keys, and its glyphs' pixels.
#include "ui/setup/spin_button.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>

#include "ui/setup/spin_glyphs.h"
#include "ui_test_support.h"

namespace mxq {
namespace {

using Half = SpinButton::Half;

// Sends mouse and key events straight to a button that is never shown and counts the signals that
// come out. Events are delivered synchronously and no event loop runs, so the repeat timer does
// not fire by itself: a test calls RepeatTick in its place and inspects the timer's state and
// interval. This keeps the press-and-repeat tests free of real waiting. The glyph tests stand
// apart: they compare the bitmap bytes with a drawn picture, then check the image made for
// drawing.
class SpinButtonTest : public ::testing::Test {
 protected:
  // The expected rectangles and hit points below hold for this size.
  SpinButtonTest() { spin_.resize(20, 25); }
  void Mouse(QEvent::Type type, QPoint at) {
    // As Qt reports a drag: a move has no causing button but the left one still held, while a
    // release names the left button and has none held any more.
    QMouseEvent event(type, at, spin_.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&spin_, &event);
  }
  int Ups() const { return static_cast<int>(up_.count()); }
  int Downs() const { return static_cast<int>(down_.count()); }

  SpinButton spin_;
  // The spies attach to the button, so they must be declared after it.
  QSignalSpy up_{&spin_, &SpinButton::UpClick};
  QSignalSpy down_{&spin_, &SpinButton::DownClick};
};

TEST_F(SpinButtonTest, TheHalvesShareRowEleven) {
  // Heights 12 and 14 add up to 26 on a button 25 high, because row 11 belongs to both rectangles.
  EXPECT_EQ(spin_.HalfRect(Half::kUp), QRect(0, 0, 20, 12));
  EXPECT_EQ(spin_.HalfRect(Half::kDown), QRect(0, 11, 20, 14));
  EXPECT_EQ(spin_.HalfAt({5, 0}), Half::kUp);
  EXPECT_EQ(spin_.HalfAt({5, 10}), Half::kUp);
  EXPECT_EQ(spin_.HalfAt({5, 24}), Half::kDown);
  EXPECT_EQ(spin_.HalfAt({5, 25}), Half::kNone);
  EXPECT_EQ(spin_.focusPolicy(), Qt::NoFocus) << "no tab stop, and a click leaves the focus";
}

TEST_F(SpinButtonTest, AShortClickStepsOnceOnTheRelease) {
  Mouse(QEvent::MouseButtonPress, {5, 3});
  // The press only arms the timer. Stepping here as well would make a short click count twice.
  EXPECT_EQ(Ups(), 0) << "no step on the press";
  EXPECT_EQ(spin_.PressedHalf(), Half::kUp);
  Mouse(QEvent::MouseButtonRelease, {5, 3});
  EXPECT_EQ(Ups(), 1);
  EXPECT_EQ(Downs(), 0);
  EXPECT_FALSE(spin_.RepeatTimer().isActive());
  EXPECT_EQ(spin_.PressedHalf(), Half::kNone);
}

TEST_F(SpinButtonTest, HoldingRepeatsWhileThePointerIsOverTheHalf) {
  Mouse(QEvent::MouseButtonPress, {5, 20});
  EXPECT_TRUE(spin_.RepeatTimer().isActive());
  EXPECT_EQ(spin_.RepeatTimer().interval(), SpinButton::kFirstRepeatMs);
  // The first tick steps and also changes the interval from the longer first delay to the repeat
  // rate.
  spin_.RepeatTick();  // 400 ms after the press
  EXPECT_EQ(Downs(), 1);
  EXPECT_EQ(spin_.RepeatTimer().interval(), SpinButton::kRepeatMs);
  spin_.RepeatTick();
  EXPECT_EQ(Downs(), 2);
  // The press stays with the half it began on: over the other half a tick counts for neither
  // direction, and moving back resumes it.
  Mouse(QEvent::MouseMove, {5, 3});  // onto the other half
  EXPECT_EQ(spin_.PressedHalf(), Half::kNone) << "looks raised while the pointer is off it";
  spin_.RepeatTick();
  EXPECT_EQ(Downs(), 2) << "skipped";
  EXPECT_EQ(Ups(), 0);
  Mouse(QEvent::MouseMove, {5, 20});
  spin_.RepeatTick();
  EXPECT_EQ(Downs(), 3) << "resumes";
  Mouse(QEvent::MouseButtonRelease, {5, 20});
  // Three ticks over the half plus the release make four; the skipped tick adds nothing.
  EXPECT_EQ(Downs(), 4) << "one more on a release over the half";
  EXPECT_FALSE(spin_.RepeatTimer().isActive());
}

TEST_F(SpinButtonTest, AReleaseElsewhereMakesNoStep) {
  Mouse(QEvent::MouseButtonPress, {5, 3});
  // Column 50 is outside the button, which is 20 wide. The release must still stop the timer, or
  // the steps would go on with no button held.
  Mouse(QEvent::MouseMove, {50, 3});
  Mouse(QEvent::MouseButtonRelease, {50, 3});
  EXPECT_EQ(Ups(), 0);
  EXPECT_FALSE(spin_.RepeatTimer().isActive());
}

TEST_F(SpinButtonTest, KeysWithTheFocus) {
  const std::tuple<int, int, int> cases[] = {
      {Qt::Key_Up, 1, 0}, {Qt::Key_Down, 0, 1}, {Qt::Key_Space, 1, 0}, {Qt::Key_Left, 0, 0}, {Qt::Key_Right, 0, 0}};
  for (const auto& [key, ups, downs] : cases) {
    up_.clear();
    down_.clear();
    // Sent directly to the widget, so no window has to be active. Space counts as a step up, and
    // the sideways arrows make no step.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
    QApplication::sendEvent(&spin_, &press);
    EXPECT_EQ(Ups(), ups) << key;
    EXPECT_EQ(Downs(), downs) << key;
  }
}

// The glyphs as described: E the transparent edge colour (127, 254, 0), o the olive ground
// (127, 127, 0), # black.
const char* const kUpGlyph[] = {"Eoooooooo", "Eooo#oooo", "Eoo###ooo", "Eo#####oo", "E#######o", "Eoooooooo"};
// The up picture's rows in reverse order, with the top row first in both.
const char* const kDownGlyph[] = {"Eoooooooo", "E#######o", "Eo#####oo", "Eoo###ooo", "Eooo#oooo", "Eoooooooo"};

// Assembles a little-endian number from its last byte down, whatever the byte order of the host.
// The bytes DE 00 00 00 give 222.
std::uint32_t Read(const GlyphFile& file, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | file[at + i];
  return value;
}

TEST(SpinGlyphTest, FilesHoldThePicturesAsDescribed) {
  const std::pair<GlyphFile, const char* const*> glyphs[] = {{UpGlyphFile(), kUpGlyph}, {DownGlyphFile(), kDownGlyph}};
  for (const auto& [file, picture] : glyphs) {
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // 54 header bytes (14 + 40) plus 6 rows of 28. A row has 9 pixels of 3 bytes, 27 in total,
    // padded to a multiple of four.
    EXPECT_EQ(Read(file, 2, 4), 222u);
    EXPECT_EQ(Read(file, 10, 4), 54u) << "no colour table";
    EXPECT_EQ(Read(file, 14, 4), 40u);
    EXPECT_EQ(Read(file, 18, 4), 9u);
    EXPECT_EQ(Read(file, 22, 4), 6u) << "positive: rows bottom-up";
    EXPECT_EQ(Read(file, 28, 2), 24u);
    EXPECT_EQ(Read(file, 30, 4), 0u) << "uncompressed";
    for (int row = 0; row < 6; ++row) {
      // Rows are stored bottom-up, so the picture's top row is the last one, at 54 + 5 * 28 = 194.
      const std::size_t start = 54 + static_cast<std::size_t>(5 - row) * 28;
      for (int column = 0; column < 9; ++column) {
        const std::size_t at = start + static_cast<std::size_t>(column) * 3;
        // A pixel's bytes are stored as blue, green, red.
        const std::uint32_t rgb = file[at + 2] << 16 | file[at + 1] << 8 | file[at];
        const char kind = picture[row][column];
        const std::uint32_t expected = kind == 'E' ? 0x7FFE00 : kind == 'o' ? 0x7F7F00 : 0x000000;
        EXPECT_EQ(rgb, expected) << "row " << row + 1 << " column " << column + 1;
      }
      EXPECT_EQ(file[start + 27], 0) << "padding";
    }
  }
}

TEST(SpinGlyphTest, TheBottomLeftColourIsDrawnTransparent) {
  const QImage up = UpGlyph();
  ASSERT_EQ(up.size(), QSize(9, 6));
  // The bottom-left pixel has the edge colour, which fills the whole first column. The olive
  // ground differs from it only in green and must stay opaque, as the qRgb comparisons below
  // confirm.
  for (int row = 0; row < 6; ++row) EXPECT_EQ(qAlpha(up.pixel(0, row)), 0);
  EXPECT_EQ(up.pixel(4, 1), qRgb(0, 0, 0));
  EXPECT_EQ(up.pixel(1, 0), qRgb(127, 127, 0));
  EXPECT_EQ(DownGlyph().pixel(4, 4), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace mxq
