// The saver window: creation, the input table, paint and tick order, the close.
#include "ui/x11/saver_window.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "ui_test_support.h"

namespace mxq {
namespace {

using testing::App;

// A small made-up screen handed to the window in place of the real one. The click test relies on
// its width: x = 400 lies outside.
constexpr QSize kScreen(320, 240);

class SaverWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(kScreen); }
  // The window goes first, while the scene and ending it was given still exist. The hidden pointer
  // and a queued quit belong to the application, which all these tests share, so they are undone
  // for the next test.
  void TearDown() override {
    window_.reset();
    App().ShowPointer();
    testing::DropPendingQuit();
  }
  // A window of its own run: a fresh scene and a fresh ending.
  void Make(QSize screen) {
    window_.reset();
    App().ShowPointer();
    ending_ = std::make_unique<Ending>();
    // A fixed seed, so the bugs take the same steps on each run and the pixel checks cannot change
    // by chance.
    scene_ = std::make_unique<Scene>(settings_, RandomGenerator::ReproducibleSeeds(5));
    window_ = std::make_unique<Tf_patterns>(App(), *scene_, *ending_,
                                            [screen] { return ScreenPlace{QRect(QPoint(0, 0), screen), screen}; });
    // The window calls this during its paint, so paints_ counts the paints that got this far.
    // Returning true lets the paint go on; a later test returns false to stop it.
    window_->SetSetupPath([this] {
      ++paints_;
      return true;
    });
  }
  // Closing drops Buffer but leaves the window object in place, so tests can go on calling it.
  bool Closed() const { return window_->Buffer == nullptr; }
  // sendEvent handles the event before it returns, so the caller can check the outcome at once.
  // The text is passed separately from the key, because a test must be able to give the text X11
  // would.
  void Key(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(window_.get(), &press);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    // As Qt reports it, the button counts as held in its own press but no longer in its release.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, at, window_->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &event);
  }

  Settings settings_;
  std::unique_ptr<Ending> ending_;
  std::unique_ptr<Scene> scene_;
  // Declared after the scene and the ending, so it is also destroyed before them.
  std::unique_ptr<Tf_patterns> window_;
  int paints_ = 0;
};

TEST_F(SaverWindowTest, CreationCoversTheScreen) {
  EXPECT_EQ(window_->geometry(), QRect(QPoint(0, 0), kScreen));
  EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_TRUE(window_->Buffer);
  EXPECT_EQ(window_->Buffer->Width(), kScreen.width());
  EXPECT_EQ(window_->Buffer->Height(), kScreen.height());
  EXPECT_EQ(window_->Buffer->GetCanvas().Pixels(5, 5), kWhite);
  EXPECT_TRUE(App().PointerHidden());
  ASSERT_TRUE(QApplication::overrideCursor());
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
  EXPECT_EQ(ending_->MouseOrigin, std::nullopt);
  EXPECT_TRUE(window_->Timer1.isActive());
  EXPECT_EQ(window_->Timer1.interval(), 10);
  EXPECT_EQ(window_->Timer1.timerType(), Qt::PreciseTimer);
  EXPECT_EQ(window_->windowTitle(), "Patterns");
}

struct KeyCase {
  const char* name;
  int key;
  const char* text;  // as X11 gives it
  Qt::KeyboardModifiers modifiers;
  bool closes;
};

// The fixture has no parameter of its own, so the parameter interface is added beside it.
class SaverKeyTest : public SaverWindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SaverKeyTest, OnlyKeysThatYieldACharacterClose) {
  const KeyCase& c = GetParam();
  // Counts the requests to end the program: a closing key must send exactly one and any other key
  // none.
  QSignalSpy quit(&App(), &Application::QuitRequested);
  Key(c.key, QString::fromLatin1(c.text), c.modifiers);
  EXPECT_EQ(Closed(), c.closes);
  EXPECT_EQ(quit.count(), c.closes ? 1 : 0);
}

// Tab and Delete carry text as the closing keys do and still must not close, so a check for empty
// text alone would not be enough.
INSTANTIATE_TEST_SUITE_P(
    Keys, SaverKeyTest,
    ::testing::Values(KeyCase{"letter", Qt::Key_A, "a", Qt::NoModifier, true},
                      KeyCase{"digit", Qt::Key_7, "7", Qt::NoModifier, true},
                      KeyCase{"punctuation", Qt::Key_Comma, ",", Qt::NoModifier, true},
                      KeyCase{"space", Qt::Key_Space, " ", Qt::NoModifier, true},
                      KeyCase{"enter", Qt::Key_Return, "\r", Qt::NoModifier, true},
                      KeyCase{"escape", Qt::Key_Escape, "\x1b", Qt::NoModifier, true},
                      KeyCase{"backspace", Qt::Key_Backspace, "\b", Qt::NoModifier, true},
                      KeyCase{"ctrl_letter", Qt::Key_A, "\x01", Qt::ControlModifier, true},
                      KeyCase{"tab", Qt::Key_Tab, "\t", Qt::NoModifier, false},
                      KeyCase{"shift_tab", Qt::Key_Backtab, "\t", Qt::ShiftModifier, false},
                      KeyCase{"shift", Qt::Key_Shift, "", Qt::ShiftModifier, false},
                      KeyCase{"ctrl", Qt::Key_Control, "", Qt::ControlModifier, false},
                      KeyCase{"alt", Qt::Key_Alt, "", Qt::AltModifier, false},
                      KeyCase{"function_key", Qt::Key_F1, "", Qt::NoModifier, false},
                      KeyCase{"arrow", Qt::Key_Left, "", Qt::NoModifier, false},
                      KeyCase{"insert", Qt::Key_Insert, "", Qt::NoModifier, false},
                      KeyCase{"delete", Qt::Key_Delete, "\x7f", Qt::NoModifier, false},
                      KeyCase{"home", Qt::Key_Home, "", Qt::NoModifier, false},
                      KeyCase{"page_down", Qt::Key_PageDown, "", Qt::NoModifier, false},
                      KeyCase{"caps_lock", Qt::Key_CapsLock, "", Qt::NoModifier, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaverWindowTest, TheFirstMoveOnlyRecordsAndALaterOneElsewhereCloses) {
  const std::tuple<const char*, QPoint, bool> cases[] = {
      {"same place", {40, 50}, false}, {"one off in x", {41, 50}, true}, {"one off in y", {40, 51}, true}};
  for (const auto& [name, second, closes] : cases) {
    // The origin is recorded once for a run, so each case needs a fresh window and ending.
    Make(kScreen);
    Mouse(QEvent::MouseMove, {40, 50});
    EXPECT_EQ(ending_->MouseOrigin, (Point16{40, 50})) << name;
    EXPECT_FALSE(Closed()) << name;
    Mouse(QEvent::MouseMove, second);
    EXPECT_EQ(Closed(), closes) << name;
  }
}

TEST_F(SaverWindowTest, ALeftClickClosesOnItsReleaseInside) {
  // The press is at 10,10 in each case; only the button and the place of the release vary. A left
  // button let go outside the window does not close it.
  const std::tuple<const char*, Qt::MouseButton, QPoint, bool> cases[] = {
      {"left inside", Qt::LeftButton, {10, 10}, true},
      {"left released outside", Qt::LeftButton, {400, 10}, false},
      {"right", Qt::RightButton, {10, 10}, false},
      {"middle", Qt::MiddleButton, {10, 10}, false}};
  for (const auto& [name, button, release, closes] : cases) {
    Make(kScreen);
    Mouse(QEvent::MouseButtonPress, {10, 10}, button);
    EXPECT_FALSE(Closed()) << name << ": the press alone never closes";
    Mouse(QEvent::MouseButtonRelease, release, button);
    EXPECT_EQ(Closed(), closes) << name;
  }
}

TEST_F(SaverWindowTest, ThePlatformsPaintsRunFormPaintAndTheCopiesDoNot) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  EXPECT_EQ(paints_, 1);
  EXPECT_EQ(window_->Buffer->GetCanvas().Pixels(5, 5), kBlack);
  EXPECT_NE(scene_->GetSwarm().TargetHold, 0) << "the scene was reset";
  // Ticks change the picture and repaint copies it to the screen, but neither may run FormPaint,
  // which would reset the scene. Pending events are handled before the count is read, so a late
  // paint would be seen.
  for (int i = 0; i < 5; ++i) window_->Timer1Timer();
  window_->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(paints_, 1);
  // An exposure, as when a window above the saver goes away.
  QExposeEvent expose(QRegion(0, 0, 50, 50));
  QCoreApplication::sendEvent(window_->windowHandle(), &expose);
  EXPECT_EQ(paints_, 2);
}

// Without show() no paint comes first, so Buffer is still white. With trails at 0 a tick wipes it
// to black before drawing; any other value, -1 included, keeps the white. The point checked is one
// that no bug covers with the fixed seed.
TEST_F(SaverWindowTest, TicksBeforeTheFirstPaintDrawOnWhite) {
  for (const std::int16_t trails : {0, 1, 2, -1}) {
    settings_.BugTrails = trails;
    Make(kScreen);
    window_->Timer1Timer();
    const Colour expected = trails == 0 ? kBlack : kWhite;
    EXPECT_EQ(window_->Buffer->GetCanvas().Pixels(200, 200), expected) << trails;
  }
}

TEST_F(SaverWindowTest, AStopInTheSetupPathEndsThePaint) {
  window_->SetSetupPath([] { return false; });
  window_->FormPaint();
  EXPECT_EQ(window_->Buffer->GetCanvas().Pixels(5, 5), kWhite) << "the rest of the paint did not run";
  // Still 0, where a full paint leaves another value: the scene was not reset either.
  EXPECT_EQ(scene_->GetSwarm().TargetHold, 0);
}

TEST_F(SaverWindowTest, EventsAfterTheCloseAreHarmless) {
  QSignalSpy quit(&App(), &Application::QuitRequested);
  window_->FormClick();
  EXPECT_TRUE(Closed());
  EXPECT_FALSE(App().PointerHidden());
  EXPECT_FALSE(window_->Timer1.isActive());
  window_->Timer1Timer();
  window_->FormPaint();
  window_->FormKeyPress();
  Mouse(QEvent::MouseMove, {1, 1});
  // A second move to another place, since a first one would only record the origin and prove
  // nothing.
  Mouse(QEvent::MouseMove, {2, 2});
  window_->close();
  window_->repaint();
  EXPECT_EQ(quit.count(), 1);
}

TEST_F(SaverWindowTest, ThePlatformsCloseRequestClosesAsTheInputDoes) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QSignalSpy quit(&App(), &Application::QuitRequested);
  window_->close();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(quit.count(), 1);
  // QWidget::close() hides a window whose close event is accepted, so this shows that the event
  // was turned down although the run has ended.
  EXPECT_TRUE(window_->isVisible()) << "the window stays on the screen until the program ends";
}

TEST_F(SaverWindowTest, NoPixelsForBufferIsOutOfSystemResources) {
  // Must exist before Make, because the error box opens while the window is being created.
  testing::ErrorBoxWatcher boxes;
  Make(QSize(2000000000, 2000000000));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], (testing::ErrorBox{"TORV", "Out of system resources.", QMessageBox::Critical, 1}));
  EXPECT_FALSE(window_->Buffer->HasPixels());
  EXPECT_FALSE(App().PointerHidden()) << "the rest of creation was skipped";
  // Creation normally leaves the origin empty. Here it stopped before that step, so the origin is
  // still 0,0 and counts as already recorded: the move to 0,0 below changes nothing and the one to
  // 3,0 closes.
  EXPECT_EQ(ending_->MouseOrigin, (Point16{0, 0}));
  window_->FormPaint();
  window_->Timer1Timer();
  Mouse(QEvent::MouseMove, {0, 0});
  EXPECT_FALSE(Closed());
  Mouse(QEvent::MouseMove, {3, 0});
  EXPECT_TRUE(Closed());
}

}  // namespace
}  // namespace mxq
