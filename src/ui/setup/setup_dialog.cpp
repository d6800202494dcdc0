// The setup dialog: its layout, its handlers and its keyboard.
#include "ui/setup/setup_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/integer_text.h"
#include "ui/application.h"
#include "ui/x11/window_hints.h"

namespace mxq {

namespace {

// The design: places and sizes in pixels for a font whose text is 16 pixels high, as the
// dialog's 13-pixel font is on a screen of 96 pixels per inch.
constexpr int kDesignTextHeight = 16;
constexpr int kCharacterHeight = 13;
constexpr QPoint kPlace(202, 124);  // the outer top-left corner, not scaled
constexpr QSize kClientSize(416, 142);

QString Text(std::int16_t value) { return QString::fromStdString(FormatInteger(value)); }

std::int16_t Stepped(std::int16_t value, int delta) { return Low16(value + delta); }

}  // namespace

// The five rows of settings: caption, edit box, spin button, and their handlers. Places are the
// design's; each spin button sits 40 pixels right of its box.
const std::array<TForm1::Row, 5>& TForm1::Rows() {
  // clang-format off
  static const std::array<Row, 5> rows = {{
      {&Settings::NumBugs, {12, 12}, {128, 8}, "100", &TForm1::Label1, &TForm1::Edit1, &TForm1::SpinButton1,
       &TForm1::Edit1Change, &TForm1::SpinButton1UpClick, &TForm1::SpinButton1DownClick},
      {&Settings::BugThick, {20, 44}, {128, 40}, "1", &TForm1::Label2, &TForm1::Edit2, &TForm1::SpinButton2,
       &TForm1::Edit2Change, &TForm1::SpinButton2UpClick, &TForm1::SpinButton2DownClick},
      {&Settings::BugLength, {40, 76}, {128, 72}, "5", &TForm1::Label3, &TForm1::Edit3, &TForm1::SpinButton3,
       &TForm1::Edit3Change, &TForm1::SpinButton3UpClick, &TForm1::SpinButton3DownClick},
      {&Settings::BugSpeed, {44, 108}, {128, 104}, "1", &TForm1::Label4, &TForm1::Edit4, &TForm1::SpinButton4,
       &TForm1::Edit4Change, &TForm1::SpinButton4UpClick, &TForm1::SpinButton4DownClick},
      {&Settings::BugBounce, {208, 12}, {340, 8}, "5", &TForm1::Label5, &TForm1::Edit5, &TForm1::SpinButton5,
       &TForm1::Edit5Change, &TForm1::SpinButton5UpClick, &TForm1::SpinButton5DownClick},
  }};
  // clang-format on
  return rows;
}

TForm1::TForm1(Application& application, Settings& settings, std::filesystem::path settingsFile, QWidget* parent)
    : QDialog(parent), application_(application), settings_(settings), settingsFile_(std::move(settingsFile)) {
  setWindowTitle("Screen Saver Setup");
  // A dialog frame that offers only move and close, kept above the saver.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
  ScaleToTheFont();
  MakeControls();
  setFixedSize(Scaled(kClientSize.width()), Scaled(kClientSize.height()));
  move(kPlace);

  tabOrder_ = {Edit1,       SpinButton1, Button1,     Edit2,     SpinButton2, Edit3,
               SpinButton3, Edit4,       SpinButton4, CheckBox1, Edit5,       SpinButton5};
  for (std::size_t i = 1; i < tabOrder_.size(); ++i) setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
  for (QWidget* control : tabOrder_) control->installEventFilter(this);

  for (const Row& row : Rows()) {
    Bind(this->*row.edit, &QLineEdit::textChanged, row.change);
    Bind(this->*row.spin, &SpinButton::UpClick, row.up);
    Bind(this->*row.spin, &SpinButton::DownClick, row.down);
  }
  Bind(CheckBox1, &QCheckBox::toggled, &TForm1::CheckBox1Click);
  Bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
}

void TForm1::ScaleToTheFont() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  QFont font = QGuiApplication::font();
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(kCharacterHeight * dpi / 96.0))));
  setFont(font);
  const int textHeight = QFontMetrics(font).height();
  if (textHeight != kDesignTextHeight) scale_ = static_cast<double>(textHeight) / kDesignTextHeight;
}

int TForm1::Scaled(int designPixels) const { return static_cast<int>(std::lround(designPixels * scale_)); }

void TForm1::MakeControls() {
  const auto place = [this](QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(Scaled(left), Scaled(top), Scaled(width), Scaled(height));
  };
  const auto caption = [](std::int16_t Settings::*field) {
    const std::string_view label = InfoOf(field).label;
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
  };
  for (const Row& row : Rows()) {
    QLabel* label = this->*row.label = new QLabel(caption(row.field), this);
    label->move(Scaled(row.labelAt.x()), Scaled(row.labelAt.y()));
    label->adjustSize();  // a label sizes itself to its caption
  }
  // The controls are made in the tab order: Qt's focus chain starts from the order of making.
  for (const Row& row : Rows()) {
    place(this->*row.edit = new QLineEdit(row.initialText, this), row.editAt.x(), row.editAt.y(), 33, 24);
    place(this->*row.spin = new SpinButton(this), row.editAt.x() + 40, row.editAt.y(), 20, 25);
    if (row.field == &Settings::NumBugs) {
      Button1 = new QPushButton("Save", this);
      place(Button1, 280, 96, 89, 33);
    } else if (row.field == &Settings::BugSpeed) {
      CheckBox1 = new QCheckBox(caption(&Settings::BugTrails), this);
      place(CheckBox1, 272, 64, 97, 17);
    }
  }
  // "Save" is neither default nor cancel button: Enter elsewhere saves nothing.
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  CheckBox1->resize(std::max(CheckBox1->width(), CheckBox1->sizeHint().width()), CheckBox1->height());
}

template <typename Sender, typename Signal>
void TForm1::Bind(Sender* sender, Signal signal, void (TForm1::*handler)()) {
  connect(sender, signal, this, [this, handler] { application_.Guard([this, handler] { (this->*handler)(); }); });
}

void TForm1::ShowModal() {
  exec();
  if (isVisible()) done(QDialog::Rejected);  // the loop ended on a quit request: as if cancelled
}

void TForm1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // the window system's own, after the dialog is up
  OfferOnlyMoveAndClose(*this);
  application_.Guard([this] { FormShow(); });
  Edit1->setFocus(Qt::OtherFocusReason);
  Edit1->selectAll();
}

void TForm1::FormShow() {
  Edit1->setText(Text(settings_.NumBugs));
  Edit2->setText(Text(settings_.BugThick));
  Edit3->setText(Text(settings_.BugLength));
  Edit4->setText(Text(settings_.BugSpeed));
  CheckBox1->setChecked(settings_.BugTrails == 1);
  Edit5->setText(Text(settings_.BugBounce));
}

std::int16_t TForm1::ValueOf(const QLineEdit* edit) const {
  return Low16(ParseInteger(edit->text().left(255).toStdString()));
}

std::int16_t TForm1::SpeedBound() const { return Low16(settings_.BugLength - 1); }

void TForm1::OnEdit(const Row& row) {
  const std::int16_t value = ValueOf(this->*row.edit);
  settings_.*row.field = InfoOf(row.field).followsLength ? std::min(value, SpeedBound()) : value;
}

void TForm1::OnStep(const Row& row, int delta) {
  const SettingInfo& info = InfoOf(row.field);
  std::int16_t& setting = settings_.*row.field;
  setting = delta < 0 ? std::max(Stepped(setting, -1), info.low)
                      : std::min(Stepped(setting, +1), info.followsLength ? SpeedBound() : info.high);
  // A shorter step pulls the speed down with it, shown before the length.
  if (row.field == &Settings::BugLength && delta < 0 && settings_.BugSpeed > SpeedBound()) {
    settings_.BugSpeed = SpeedBound();
    Edit4->setText(Text(settings_.BugSpeed));
  }
  (this->*row.edit)->setText(Text(setting));
}

// The handlers of the dialog's resource, each its row's.
void TForm1::Edit1Change() { OnEdit(Rows()[0]); }
void TForm1::Edit2Change() { OnEdit(Rows()[1]); }
void TForm1::Edit3Change() { OnEdit(Rows()[2]); }
void TForm1::Edit4Change() { OnEdit(Rows()[3]); }
void TForm1::Edit5Change() { OnEdit(Rows()[4]); }
void TForm1::SpinButton1UpClick() { OnStep(Rows()[0], +1); }
void TForm1::SpinButton1DownClick() { OnStep(Rows()[0], -1); }
void TForm1::SpinButton2UpClick() { OnStep(Rows()[1], +1); }
void TForm1::SpinButton2DownClick() { OnStep(Rows()[1], -1); }
void TForm1::SpinButton3UpClick() { OnStep(Rows()[2], +1); }
void TForm1::SpinButton3DownClick() { OnStep(Rows()[2], -1); }
void TForm1::SpinButton4UpClick() { OnStep(Rows()[3], +1); }
void TForm1::SpinButton4DownClick() { OnStep(Rows()[3], -1); }
void TForm1::SpinButton5UpClick() { OnStep(Rows()[4], +1); }  // its range is all 16 bits
void TForm1::SpinButton5DownClick() { OnStep(Rows()[4], -1); }

void TForm1::CheckBox1Click() { settings_.BugTrails = CheckBox1->isChecked() ? 1 : 0; }

void TForm1::Button1Click() {
  SaveSettings(settings_, settingsFile_);
  accept();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Esc does nothing, and Enter presses no default button: there is none.
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TForm1::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog offers no minimise, but some window managers minimise it all the same (and the
  // saver window with it): it comes straight back, in place and with its focus.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!isMinimized()) return;
          setWindowState(windowState() & ~Qt::WindowMinimized);
          show();
          raise();
          activateWindow();
        },
        Qt::QueuedConnection);
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
    // In a one-line edit box Up moves the caret as Left does, and Down as Right does.
    if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) return false;
    QKeyEvent sideways(QEvent::KeyPress, key->key() == Qt::Key_Up ? Qt::Key_Left : Qt::Key_Right, key->modifiers());
    QCoreApplication::sendEvent(edit, &sideways);
    return true;
  }
  if (watched != Button1 && watched != CheckBox1) return QDialog::eventFilter(watched, event);
  auto* widget = static_cast<QWidget*>(watched);
  switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      MoveFocus(widget, -1);
      return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
      MoveFocus(widget, +1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter presses "Save" while it has the focus, and nothing else: some themes (GNOME's) press
      // a focused check box with it too.
      if (watched == Button1) Button1->click();
      return true;
    default:
      return false;
  }
}

void TForm1::MoveFocus(QWidget* from, int direction) {
  const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), from);
  if (at == tabOrder_.end()) return;
  const auto count = static_cast<std::ptrdiff_t>(tabOrder_.size());
  const std::ptrdiff_t next = ((at - tabOrder_.begin()) + direction + count) % count;
  // As Tab does, so that an edit box entered this way selects its whole text.
  tabOrder_[static_cast<std::size_t>(next)]->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void SetupPath::Run() {
  if (form_.isVisible()) return;
  form_.ShowModal();
  application_.RequestQuit();
}

}  // namespace mxq
