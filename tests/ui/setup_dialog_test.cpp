// The setup dialog as a user drives it: what it shows, what each control does to the settings,
// the error reports, the keyboard, saving, and the setup path around it.
#include "ui/setup/setup_dialog.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "temp_dir.h"
#include "ui_test_support.h"

namespace mxq {
namespace {

using testing::App;
using testing::ErrorBoxWatcher;

// Drives a real dialog through its widgets and checks the places where a change can show: the
// settings object, the text boxes and the file on disk. A test usually calls Open first, then
// types, clicks or emits a spin button's signal, and compares. The form works on the fixture's own
// settings object, so results can be read there and values replaced behind the form. An error box
// blocks until it is answered, so a test that provokes one creates its ErrorBoxWatcher beforehand.
// The setup path tests skip Open and let SetupPath show the form.
class SetupDialogTest : public ::testing::Test {
 protected:
  // The application object is shared by the tests of a process, so an event posted to it in one
  // test would carry over into the next.
  void TearDown() override { testing::DropPendingQuit(); }

  // Loads the file as the saver does, then opens the dialog.
  void Open(const std::string& options = "") {
    // With no options no file is written: the settings then keep their defaults (8, 9, 9, 8, 0,
    // 5), and a test can take the file's existence as proof of a save.
    if (!options.empty()) testing::WriteText(file_, "[Options]\n" + options);
    LoadSettings(settings_, file_);
    form_.show();
    form_.activateWindow();
    // Focus checks need an active window, because QApplication::focusWidget() returns null without
    // one. A failure here leaves Open but not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  }
  // The order is NumBugs, BugThick, BugLength, BugSpeed, BugBounce. BugTrails has a check box and
  // no text, so index 4 is the bounce.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const QLineEdit* edit : {form_.Edit1, form_.Edit2, form_.Edit3, form_.Edit4, form_.Edit5}) {
      texts.push_back(edit->text().toStdString());
    }
    return texts;
  }
  // The first key replaces the selected text and each further key is a change of its own: typing
  // "15" passes through "1", and the form's handler sees both.
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // Deleting the whole selection makes one change, straight to the empty text, without the shorter
  // numbers that repeated backspacing would pass through.
  void Clear(QLineEdit* edit) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
  }

  // The order of these members matters: the path is built from the directory, and the form from
  // the settings and the path. Destruction runs backwards, so the form goes before the settings it
  // works on.
  testing::TempDir dir_;
  std::filesystem::path file_ = dir_ / "WUBL.INI";
  Settings settings_;
  TForm1 form_{App(), settings_, file_};
};

TEST_F(SetupDialogTest, TheWindowAsDesigned) {
  EXPECT_EQ(form_.windowTitle(), "Screen Saver Setup");
  // Sizes and control positions are design units times this factor. A font height of 20 gives
  // 1.25, so the window becomes 520 by 178 (142 * 1.25 = 177.5, rounded away from zero).
  const double s = form_.Scale();
  EXPECT_EQ(form_.size(), QSize(static_cast<int>(std::lround(416 * s)), static_cast<int>(std::lround(142 * s))));
  EXPECT_EQ(form_.minimumSize(), form_.maximumSize()) << "no resize";
  // The position is not scaled, unlike the sizes.
  EXPECT_EQ(form_.pos(), QPoint(202, 124));
  EXPECT_FALSE(form_.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form_.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form_.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(form_.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form_.Edit1->geometry(),
            QRect(std::lround(128 * s), std::lround(8 * s), std::lround(33 * s), std::lround(24 * s)));
  EXPECT_EQ(form_.SpinButton5->geometry().topLeft(), QPoint(std::lround(380 * s), std::lround(8 * s)));
  EXPECT_EQ(form_.Button1->text(), "Save");
  EXPECT_EQ(form_.CheckBox1->text(), "Show Trails");
  EXPECT_EQ(form_.Label5->text(), "Collision Reaction");
  EXPECT_GE(form_.CheckBox1->width(), form_.CheckBox1->sizeHint().width()) << "caption not cut";
  const QFontMetrics metrics(form_.font());
  EXPECT_EQ(s, metrics.height() == 16 ? 1.0 : metrics.height() / 16.0);
}

TEST_F(SetupDialogTest, OpensWithTheSettingsAndChangesNothing) {
  Open();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"8", "9", "9", "8", "5"}));
  EXPECT_FALSE(form_.CheckBox1->isChecked());
  EXPECT_EQ(settings_, Settings{});
  EXPECT_EQ(QApplication::focusWidget(), form_.Edit1);
  EXPECT_EQ(form_.Edit1->selectedText(), "8");
}

TEST_F(SetupDialogTest, ASpeedAboveTheLengthIsBoundedButShown) {
  // Speed may be at most the length minus one, so a length of 5 turns the stored 9 into 4 while
  // the box still shows 9.
  Open("BugLength=5\nBugSpeed=9\n");
  EXPECT_EQ(form_.Edit4->text(), "9");
  EXPECT_EQ(settings_.BugSpeed, 4);
  form_.Button1->click();
  // Reading the file into a fresh object shows that Save writes the bounded setting and not the
  // text in the box.
  Settings saved;
  LoadSettings(saved, file_);
  EXPECT_EQ(saved.BugSpeed, 4);
}

TEST_F(SetupDialogTest, TrailsOtherThanOneLeaveTheBoxUnchecked) {
  Open("BugTrails=2\n");
  EXPECT_FALSE(form_.CheckBox1->isChecked());
  // Opening must not normalise the value: the 2 stays until the user clicks. From then on the box
  // stores 1 or 0, and the 2 is gone.
  EXPECT_EQ(settings_.BugTrails, 2);
  QTest::mouseClick(form_.CheckBox1, Qt::LeftButton);
  EXPECT_EQ(settings_.BugTrails, 1);
  QTest::mouseClick(form_.CheckBox1, Qt::LeftButton);
  EXPECT_EQ(settings_.BugTrails, 0);
}

struct SpinCase {
  const char* name;
  Settings before;
  // Takes the form as an argument because the cases are built before any fixture exists.
  std::function<void(TForm1&)> click;
  // The values stand in the order NumBugs, BugThick, BugLength, BugSpeed, BugTrails, BugBounce.
  // Stepping length 9 down to 8 pulls speed 8 down to 7. Stepping length 25 up brings it back to
  // the bound of 20 and leaves speed 24 alone. Bounce has no bound and wraps as a 16-bit number,
  // from 32767 to -32768.
  Settings after;
};

class SetupSpinTest : public SetupDialogTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(SetupSpinTest, StepsWithinTheBoundsAndShowsTheValue) {
  const SpinCase& c = GetParam();
  Open();
  // Replaces the values behind the open form; FormShow then copies them into the boxes, so that
  // the click starts from the case's state.
  settings_ = c.before;
  form_.FormShow();
  GetParam().click(form_);
  // Compares the whole struct, so a step that also disturbs an unrelated setting fails.
  EXPECT_EQ(settings_, c.after);
  EXPECT_EQ(Texts()[0], std::to_string(c.after.NumBugs));
  EXPECT_EQ(Texts()[1], std::to_string(c.after.BugThick));
  EXPECT_EQ(Texts()[2], std::to_string(c.after.BugLength));
  EXPECT_EQ(Texts()[4], std::to_string(c.after.BugBounce));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Clicks, SetupSpinTest,
    ::testing::Values(
        SpinCase{"bugs_up", {8, 9, 9, 8, 0, 5}, [](TForm1& f) { emit f.SpinButton1->UpClick(); }, {9, 9, 9, 8, 0, 5}},
        SpinCase{"bugs_up_at_200", {200, 9, 9, 8, 0, 5}, [](TForm1& f) { emit f.SpinButton1->UpClick(); }, {200, 9, 9, 8, 0, 5}},
        SpinCase{"bugs_down_at_1", {1, 9, 9, 8, 0, 5}, [](TForm1& f) { emit f.SpinButton1->DownClick(); }, {1, 9, 9, 8, 0, 5}},
        SpinCase{"thick_up_at_100", {8, 100, 9, 8, 0, 5}, [](TForm1& f) { emit f.SpinButton2->UpClick(); }, {8, 100, 9, 8, 0, 5}},
        SpinCase{"thick_down_at_1", {8, 1, 9, 8, 0, 5}, [](TForm1& f) { emit f.SpinButton2->DownClick(); }, {8, 1, 9, 8, 0, 5}},
        SpinCase{"length_down_pulls_speed", {8, 9, 9, 8, 0, 5}, [](TForm1& f) { emit f.SpinButton3->DownClick(); }, {8, 9, 8, 7, 0, 5}},
        SpinCase{"length_down_at_2", {8, 9, 2, 1, 0, 5}, [](TForm1& f) { emit f.SpinButton3->DownClick(); }, {8, 9, 2, 1, 0, 5}},
        SpinCase{"length_up_at_20", {8, 9, 20, 8, 0, 5}, [](TForm1& f) { emit f.SpinButton3->UpClick(); }, {8, 9, 20, 8, 0, 5}},
        SpinCase{"length_up_leaves_the_speed", {8, 9, 25, 24, 0, 5}, [](TForm1& f) { emit f.SpinButton3->UpClick(); }, {8, 9, 20, 24, 0, 5}},
        SpinCase{"speed_up_at_length_minus_one", {8, 9, 9, 8, 0, 5}, [](TForm1& f) { emit f.SpinButton4->UpClick(); }, {8, 9, 9, 8, 0, 5}},
        SpinCase{"speed_down_at_1", {8, 9, 9, 1, 0, 5}, [](TForm1& f) { emit f.SpinButton4->DownClick(); }, {8, 9, 9, 1, 0, 5}},
        SpinCase{"bounce_wraps_up", {8, 9, 9, 8, 0, 32767}, [](TForm1& f) { emit f.SpinButton5->UpClick(); }, {8, 9, 9, 8, 0, -32768}},
        SpinCase{"bounce_has_no_bound", {8, 9, 9, 8, 0, -32767}, [](TForm1& f) { emit f.SpinButton5->DownClick(); }, {8, 9, 9, 8, 0, -32768}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SetupDialogTest, AClickThatChangesNothingRunsNoChangeHandler) {
  Open("NumBugs=200\n");
  // Created after Open, so that filling the boxes is not counted. At the upper bound of 200 the
  // step sets the same text again, and QLineEdit emits textChanged only when the text differs.
  QSignalSpy changes(form_.Edit1, &QLineEdit::textChanged);
  emit form_.SpinButton1->UpClick();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(form_.Edit1->text(), "200");
}

TEST_F(SetupDialogTest, ALengthStepUpdatesTheSpeedBoxFirst) {
  Open();
  std::vector<std::string> order;
  QObject::connect(form_.Edit3, &QLineEdit::textChanged, [&] { order.push_back("Edit3"); });
  QObject::connect(form_.Edit4, &QLineEdit::textChanged, [&] { order.push_back("Edit4"); });
  // Length goes from 9 to 8 and takes speed from 8 to 7, so both boxes change and both handlers
  // leave an entry.
  emit form_.SpinButton3->DownClick();
  EXPECT_EQ(order, (std::vector<std::string>{"Edit4", "Edit3"}));
  EXPECT_EQ(form_.Edit4->text(), "7");
}

TEST_F(SetupDialogTest, TypedSpeedIsBoundedWhileTheBoxKeepsItsText) {
  Open();
  // The "1" is stored as it is; "15" then exceeds the length of 9 minus one and is stored as 8.
  // The form does not rewrite the box while the user types.
  Type(form_.Edit4, "15");
  EXPECT_EQ(settings_.BugSpeed, 8);
  EXPECT_EQ(form_.Edit4->text(), "15");
  // A step starts from the stored 8, not from the 15 in the box. It is already at the bound, so
  // the setting stays and the box is brought back in line with it.
  emit form_.SpinButton4->UpClick();
  EXPECT_EQ(form_.Edit4->text(), "8");
  emit form_.SpinButton4->DownClick();
  EXPECT_EQ(form_.Edit4->text(), "7");
}

TEST_F(SetupDialogTest, TypedLengthLeavesTheSpeedAlone) {
  Open();
  // Unlike a spin step, typing a length does not pull the speed down, so speed 8 stays above
  // length 3 for now.
  Type(form_.Edit3, "3");
  EXPECT_EQ(settings_.BugLength, 3);
  EXPECT_EQ(settings_.BugSpeed, 8);
  // The next speed step applies the bound of the new length: 8 plus one is cut to 3 - 1 = 2, so an
  // up click can lower the value.
  emit form_.SpinButton4->UpClick();
  EXPECT_EQ(settings_.BugSpeed, 2);
}

TEST_F(SetupDialogTest, PastedTextsAsIntegerText) {
  Open();
  // Pairs a box with the setting it feeds. A leading space or plus sign is accepted and "$" marks
  // hexadecimal, so "$10" is 16. Results keep their low 16 bits: 70000 - 65536 = 4464. The spin
  // button's limit of 200 does not apply to text, so 300 is stored.
  const std::tuple<QLineEdit * TForm1::*, const char*, std::int16_t Settings::*, std::int16_t> cases[] = {
      {&TForm1::Edit2, " 12", &Settings::BugThick, 12}, {&TForm1::Edit2, "+12", &Settings::BugThick, 12},
      {&TForm1::Edit2, "$10", &Settings::BugThick, 16}, {&TForm1::Edit5, "70000", &Settings::BugBounce, 4464},
      {&TForm1::Edit5, "-1", &Settings::BugBounce, -1}, {&TForm1::Edit1, "300", &Settings::NumBugs, 300},
  };
  for (const auto& [edit, text, field, value] : cases) {
    // A new watcher for each case, so that a report is charged to the text that caused it.
    ErrorBoxWatcher boxes;
    (form_.*edit)->setText(text);  // one change, as a paste makes
    EXPECT_EQ(settings_.*field, value) << text;
    EXPECT_TRUE(boxes.boxes.empty()) << text;
  }
}

TEST_F(SetupDialogTest, InvalidTextIsReportedAtEveryChangeAndKeepsTheValue) {
  Open();
  ErrorBoxWatcher boxes;
  // Emptying the box is a change like any other and brings the first report; the "a" brings the
  // second.
  Clear(form_.Edit1);
  QTest::keyClicks(form_.Edit1, "a");
  EXPECT_EQ(boxes.Texts(),
            (std::vector<std::string>{"'' is not a valid integer value.", "'a' is not a valid integer value."}));
  // Guards the index below, which would be out of range if no box had come up.
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes[0], (testing::ErrorBox{"TORV", "'' is not a valid integer value.", QMessageBox::Critical, 1}));
  EXPECT_EQ(settings_.NumBugs, 8);
  // Activation returns to the form some time after the error box closes, so the focus can be
  // checked only after this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  EXPECT_EQ(QApplication::focusWidget(), form_.Edit1) << "the focus is where it was";
  // The step counts from the kept 8, not from the invalid text, and so also repairs the box.
  emit form_.SpinButton1->DownClick();
  EXPECT_EQ(form_.Edit1->text(), "7");
  EXPECT_EQ(settings_.NumBugs, 7);
}

TEST_F(SetupDialogTest, TheBoxForALongValueWrapsWithinTheScreen) {
  Open();
  ErrorBoxWatcher boxes;
  // One long word without a space, which plain word wrapping could not break.
  const std::string value(255, 'x');
  form_.Edit1->setText(QString::fromStdString(value));
  // The watcher strips the invisible breaks from the text, so it compares equal to the plain
  // message. The assertion also guards the index into widths.
  ASSERT_EQ(boxes.Texts(), std::vector<std::string>{"'" + value + "' is not a valid integer value."});
  EXPECT_LE(boxes.widths[0], QGuiApplication::primaryScreen()->geometry().width() / 2) << "the text wraps";
}

TEST_F(SetupDialogTest, AMinusBeforeTheDigitIsReportedThenTaken) {
  Open();
  ErrorBoxWatcher boxes;
  // The lone "-" is reported, then "-1" parses and is stored, although a spin button would stop at
  // 1.
  Type(form_.Edit2, "-1");
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"'-' is not a valid integer value."}));
  EXPECT_EQ(settings_.BugThick, -1);
  // "1" and "12" are taken in turn, then the trailing space makes the text invalid and the 12
  // stays. A leading space, by contrast, is accepted.
  Type(form_.Edit2, "12 ");
  EXPECT_EQ(boxes.Texts().back(), "'12 ' is not a valid integer value.");
  EXPECT_EQ(settings_.BugThick, 12);
}

TEST_F(SetupDialogTest, SaveWritesTheKeptValuesAndCloses) {
  Open();
  {
    ErrorBoxWatcher boxes;
    // The invalid text stays in the box, so the NumBugs=8 in the file below must come from the
    // setting.
    Type(form_.Edit1, "x");
  }
  QTest::mouseClick(form_.CheckBox1, Qt::LeftButton);
  form_.Button1->click();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(testing::ReadText(file_),
            "[Options]\nNumBugs=8\nBugThick=9\nBugLength=9\nBugSpeed=8\nBugTrails=1\nBugBounce=5\n");
}

TEST_F(SetupDialogTest, AFailedSaveIsReportedAndTheDialogStaysOpen) {
  Open();
  // A directory of that name cannot be opened for writing as a file, which makes the save fail
  // whatever the user's permissions are.
  std::filesystem::create_directory(file_);  // a folder in the file's place
  ErrorBoxWatcher boxes;
  form_.Button1->setFocus();
  QTest::keyClick(form_.Button1, Qt::Key_Space);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Unable to write to WUBL.INI."}));
  EXPECT_TRUE(form_.isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  EXPECT_EQ(QApplication::focusWidget(), form_.Button1);
}

TEST_F(SetupDialogTest, EnterSavesOnlyFromTheButtonAndEscapeDoesNothing) {
  Open();
  // QDialog by default lets Return press the default button and Escape reject the dialog. Neither
  // may happen from an edit box here.
  QTest::keyClick(form_.Edit1, Qt::Key_Return);
  QTest::keyClick(form_.Edit1, Qt::Key_Escape);
  EXPECT_TRUE(form_.isVisible());
  EXPECT_FALSE(std::filesystem::exists(file_));
  form_.Button1->setFocus();
  QTest::keyClick(form_.Button1, Qt::Key_Return);
  EXPECT_FALSE(form_.isVisible());
  EXPECT_TRUE(std::filesystem::exists(file_));
}

TEST_F(SetupDialogTest, TabCyclesTheTabStopsAndSelectsTheEditBoxes) {
  Open();
  // Starts after Edit1, which has the focus on opening, and ends with it to close the circle. Spin
  // buttons are not tab stops and must be passed over.
  const std::vector<QWidget*> cycle = {form_.Button1,   form_.Edit2, form_.Edit3, form_.Edit4,
                                       form_.CheckBox1, form_.Edit5, form_.Edit1};
  for (QWidget* expected : cycle) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Stops at the first wrong widget, since the next Tab is sent to whichever one has the focus.
    ASSERT_EQ(QApplication::focusWidget(), expected) << expected->metaObject()->className();
    if (auto* edit = qobject_cast<QLineEdit*>(expected)) {
      EXPECT_EQ(edit->selectedText(), edit->text());
    }
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), form_.Edit5);
}

TEST_F(SetupDialogTest, ArrowsOnTheButtonAndTheCheckBoxWalkTheWholeOrder) {
  Open();
  // Arrows, unlike Tab, also reach the spin buttons: back from Button1 leads to SpinButton1, and
  // back from CheckBox1 to SpinButton4.
  const std::tuple<QWidget*, int, QWidget*> cases[] = {
      {form_.Button1, Qt::Key_Left, form_.SpinButton1}, {form_.Button1, Qt::Key_Up, form_.SpinButton1},
      {form_.Button1, Qt::Key_Right, form_.Edit2},      {form_.Button1, Qt::Key_Down, form_.Edit2},
      {form_.CheckBox1, Qt::Key_Up, form_.SpinButton4}, {form_.CheckBox1, Qt::Key_Down, form_.Edit5},
  };
  for (const auto& [from, key, to] : cases) {
    from->setFocus();
    QTest::keyClick(from, static_cast<Qt::Key>(key));
    EXPECT_EQ(QApplication::focusWidget(), to) << key;
  }
  // A spin button with the focus answers Up, Down and Space, and Tab moves on.
  form_.Button1->setFocus();
  QTest::keyClick(form_.Button1, Qt::Key_Left);
  QTest::keyClick(form_.SpinButton1, Qt::Key_Up);
  QTest::keyClick(form_.SpinButton1, Qt::Key_Space);
  // Up and Space each add one to the initial 8.
  EXPECT_EQ(settings_.NumBugs, 10);
  QTest::keyClick(form_.SpinButton1, Qt::Key_Down);
  EXPECT_EQ(settings_.NumBugs, 9);
  QTest::keyClick(form_.SpinButton1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form_.Button1);
}

TEST_F(SetupDialogTest, AnArrowIntoAnEditBoxSelectsItsWholeText) {
  Open();
  const std::tuple<QWidget*, int, QLineEdit*> cases[] = {{form_.Button1, Qt::Key_Right, form_.Edit2},
                                                         {form_.CheckBox1, Qt::Key_Down, form_.Edit5}};
  for (const auto& [from, key, to] : cases) {
    // Moving the caret drops any selection, so the one found afterwards must come from the arrow
    // key.
    to->setCursorPosition(0);
    from->setFocus();
    QTest::keyClick(from, static_cast<Qt::Key>(key));
    ASSERT_EQ(QApplication::focusWidget(), to);
    EXPECT_EQ(to->selectedText(), to->text()) << to->objectName().toStdString();
  }
}

TEST_F(SetupDialogTest, UpAndDownMoveTheCaretOfAnEditBoxAsLeftAndRightDo) {
  Open();
  Type(form_.Edit2, "1234");
  ASSERT_EQ(form_.Edit2->cursorPosition(), 4);
  QTest::keyClick(form_.Edit2, Qt::Key_Up);
  QTest::keyClick(form_.Edit2, Qt::Key_Up);
  EXPECT_EQ(form_.Edit2->cursorPosition(), 2);
  QTest::keyClick(form_.Edit2, Qt::Key_Down);
  EXPECT_EQ(form_.Edit2->cursorPosition(), 3);
  // The caret goes from 3 back to 2, which selects the character between them, the "3" of "1234".
  QTest::keyClick(form_.Edit2, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(form_.Edit2->selectedText(), "3");
  EXPECT_EQ(QApplication::focusWidget(), form_.Edit2);
  EXPECT_EQ(form_.Edit2->text(), "1234");
  EXPECT_EQ(settings_.BugThick, 1234);
}

TEST_F(SetupDialogTest, SpaceFlipsTheCheckBox) {
  Open();
  form_.CheckBox1->setFocus();
  QTest::keyClick(form_.CheckBox1, Qt::Key_Space);
  EXPECT_EQ(settings_.BugTrails, 1);
}

TEST_F(SetupDialogTest, ClickingASpinButtonLeavesTheFocus) {
  Open();
  // The point lies in the upper half, so the click steps up, from 9 to 10.
  QTest::mouseClick(form_.SpinButton2, Qt::LeftButton, {}, QPoint(5, 3));
  EXPECT_EQ(settings_.BugThick, 10);
  EXPECT_EQ(QApplication::focusWidget(), form_.Edit1);
}

class SetupPathTest : public SetupDialogTest {
 protected:
  // Runs the action once the dialog's modal loop is up; the timer goes with the dialog, so that an
  // action that never ran cannot run in a later test.
  void WhileOpen(std::function<void()> action) {
    QTimer::singleShot(0, &form_, [this, action] {
      ASSERT_TRUE(form_.isVisible());
      ASSERT_TRUE(form_.isModal());
      ran_ = true;
      action();
    });
  }
  // Whether the program was asked to end: the request, posted, ends the application's loop that
  // runs here. That loop, as the program's own, leaves nothing of the end behind (a quit that
  // stayed would end every modal loop of the tests after this one at once).
  static bool QuitPosted() {
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    timeout.start(2000);
    return QCoreApplication::exec() == 0;
  }

  bool ran_ = false;
};

TEST_F(SetupPathTest, ShowsTheDialogModallyThenAsksToQuit) {
  SetupPath path(App(), form_);
  bool openAfterASecondRun = false;
  WhileOpen([&] {
    path.Run();  // a second paint while the dialog is open: nothing
    openAfterASecondRun = form_.isVisible();
    form_.close();  // the title bar's close button
  });
  path.Run();
  EXPECT_TRUE(ran_) << "the dialog's modal loop ran";
  EXPECT_TRUE(openAfterASecondRun);
  EXPECT_FALSE(form_.isVisible());
  EXPECT_TRUE(QuitPosted());
  EXPECT_FALSE(std::filesystem::exists(file_)) << "closing writes nothing";
}

TEST_F(SetupPathTest, AQuitRequestInsideTheDialogClosesItAsCancelled) {
  SetupPath path(App(), form_);
  WhileOpen([] { QCoreApplication::exit(0); });
  path.Run();
  EXPECT_TRUE(ran_) << "the dialog's modal loop ran";
  EXPECT_FALSE(form_.isVisible());
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_TRUE(QuitPosted()) << "and the program's end is asked";
}

}  // namespace
}  // namespace mxq
