// The setup dialog "Screen Saver Setup": edit boxes and spin buttons for five settings, a check
// box for the trails, and "Save". Every control changes the shared settings at once; only
// "Save" writes them to the file.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <filesystem>
#include <vector>

#include "core/settings.h"
#include "ui/setup/spin_button.h"

namespace mxq {

class Application;

class TForm1 : public QDialog {
  Q_OBJECT

 public:
  // Made hidden; parent keeps the dialog above it.
  TForm1(Application& application, Settings& settings, std::filesystem::path settingsFile, QWidget* parent = nullptr);

  // Shows the dialog modally and returns once it has closed, also when the dialog's loop took
  // a quit request.
  void ShowModal();

  // The factor by which places and sizes are scaled from their design for a 16-pixel font.
  double Scale() const { return scale_; }

  void FormShow();
  void Edit1Change();
  void Edit2Change();
  void Edit3Change();
  void Edit4Change();
  void Edit5Change();
  void SpinButton1UpClick();
  void SpinButton1DownClick();
  void SpinButton2UpClick();
  void SpinButton2DownClick();
  void SpinButton3UpClick();
  void SpinButton3DownClick();
  void SpinButton4UpClick();
  void SpinButton4DownClick();
  void SpinButton5UpClick();
  void SpinButton5DownClick();
  void CheckBox1Click();
  void Button1Click();

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  SpinButton* SpinButton1 = nullptr;
  SpinButton* SpinButton2 = nullptr;
  SpinButton* SpinButton3 = nullptr;
  SpinButton* SpinButton4 = nullptr;
  SpinButton* SpinButton5 = nullptr;
  QPushButton* Button1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One row of settings: its field, the design places of its caption and its edit box, the box's
  // first text, the controls' members and the handlers they run.
  struct Row {
    std::int16_t Settings::*field = nullptr;
    QPoint labelAt;
    QPoint editAt;
    const char* initialText = nullptr;
    QLabel* TForm1::*label = nullptr;
    QLineEdit* TForm1::*edit = nullptr;
    SpinButton* TForm1::*spin = nullptr;
    void (TForm1::*change)() = nullptr;
    void (TForm1::*up)() = nullptr;
    void (TForm1::*down)() = nullptr;
  };
  static const std::array<Row, 5>& Rows();

  // The font at its design size for the screen, and the scale of the design that follows.
  void ScaleToTheFont();
  int Scaled(int designPixels) const;
  void MakeControls();
  // Connects a Qt signal to a handler that runs behind the application's guard.
  template <typename Sender, typename Signal>
  void Bind(Sender* sender, Signal signal, void (TForm1::*handler)());
  // Bug Speed follows Bug Length: at most BugLength - 1 (16-bit, wrapping). The one rule, for the
  // speed's box, its spin button and the length's.
  std::int16_t SpeedBound() const;
  // A box's change: the setting from its text, a speed bounded by SpeedBound (the text stays).
  void OnEdit(const Row& row);
  // One spin click, delta -1 or +1: the setting steps by one (16-bit, wrapping), is bounded after
  // the step by its range in the settings table (the speed's top by SpeedBound), and shows in its
  // box; a length stepped down to the speed or below pulls the speed with it.
  void OnStep(const Row& row, int delta);
  // The setting's new value from the box's text (its first 255 characters).
  std::int16_t ValueOf(const QLineEdit* edit) const;
  // Moves the focus along the whole tab order, spin buttons included.
  void MoveFocus(QWidget* from, int direction);

  Application& application_;
  Settings& settings_;
  std::filesystem::path settingsFile_;
  double scale_ = 1.0;
  std::vector<QWidget*> tabOrder_;
};

// Setup mode's path, which the saver's first paint posts: the dialog shown modally, then the
// program asked to end.
class SetupPath {
 public:
  SetupPath(Application& application, TForm1& form) : application_(application), form_(form) {}

  // Shows the dialog and, once it has closed, asks the program to end; nothing while it is open.
  void Run();

 private:
  Application& application_;
  TForm1& form_;
};

}  // namespace mxq
