// The setup dialog: its layout, its handlers and its keyboard.
#include "ui/setup/setup_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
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

TForm1::TForm1(Application& application, Settings& settings, std::filesystem::path settingsFile, QWidget* parent)
    : QDialog(parent), application_(application), settings_(settings), settingsFile_(std::move(settingsFile)) {
  setWindowTitle("Screen Saver Setup");
  // A dialog frame that offers only move and close, kept above the saver.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);

  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  QFont font = QGuiApplication::font();
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(kCharacterHeight * dpi / 96.0))));
  setFont(font);
  const int textHeight = QFontMetrics(font).height();
  if (textHeight != kDesignTextHeight) scale_ = static_cast<double>(textHeight) / kDesignTextHeight;
  const auto s = [this](int v) { return static_cast<int>(std::lround(v * scale_)); };
  const auto place = [&](QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(s(left), s(top), s(width), s(height));
  };

  const auto label = [&](std::string_view caption, int left, int top) {
    auto* widget = new QLabel(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), this);
    widget->move(s(left), s(top));
    widget->adjustSize();  // a label sizes itself to its caption
    return widget;
  };
  Label1 = label(InfoOf(&Settings::NumBugs).label, 12, 12);
  Label2 = label(InfoOf(&Settings::BugThick).label, 20, 44);
  Label3 = label(InfoOf(&Settings::BugLength).label, 40, 76);
  Label4 = label(InfoOf(&Settings::BugSpeed).label, 44, 108);
  Label5 = label(InfoOf(&Settings::BugBounce).label, 208, 12);

  const auto edit = [&](const char* text, int left, int top) {
    auto* widget = new QLineEdit(text, this);
    place(widget, left, top, 33, 24);
    return widget;
  };
  const auto spin = [&](int left, int top) {
    auto* widget = new SpinButton(this);
    place(widget, left, top, 20, 25);
    return widget;
  };
  Edit1 = edit("100", 128, 8);
  SpinButton1 = spin(168, 8);
  Button1 = new QPushButton("Save", this);
  place(Button1, 280, 96, 89, 33);
  Edit2 = edit("1", 128, 40);
  SpinButton2 = spin(168, 40);
  Edit3 = edit("5", 128, 72);
  SpinButton3 = spin(168, 72);
  Edit4 = edit("1", 128, 104);
  SpinButton4 = spin(168, 104);
  const std::string_view trails = InfoOf(&Settings::BugTrails).label;
  CheckBox1 = new QCheckBox(QString::fromUtf8(trails.data(), static_cast<qsizetype>(trails.size())), this);
  place(CheckBox1, 272, 64, 97, 17);
  // Today's UI fonts run wider than the old system font: never cut the caption.
  CheckBox1->resize(std::max(CheckBox1->width(), CheckBox1->sizeHint().width()), CheckBox1->height());
  Edit5 = edit("5", 340, 8);
  SpinButton5 = spin(380, 8);
  setFixedSize(s(kClientSize.width()), s(kClientSize.height()));
  move(kPlace);

  // "Save" is neither default nor cancel button: Enter elsewhere saves nothing.
  Button1->setAutoDefault(false);
  Button1->setDefault(false);

  tabOrder_ = {Edit1, SpinButton1, Button1, Edit2, SpinButton2, Edit3, SpinButton3,
               Edit4, SpinButton4, CheckBox1, Edit5, SpinButton5};
  for (std::size_t i = 1; i < tabOrder_.size(); ++i) setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
  for (QWidget* control : tabOrder_) control->installEventFilter(this);

  Bind(Edit1, &QLineEdit::textChanged, &TForm1::Edit1Change);
  Bind(Edit2, &QLineEdit::textChanged, &TForm1::Edit2Change);
  Bind(Edit3, &QLineEdit::textChanged, &TForm1::Edit3Change);
  Bind(Edit4, &QLineEdit::textChanged, &TForm1::Edit4Change);
  Bind(Edit5, &QLineEdit::textChanged, &TForm1::Edit5Change);
  Bind(SpinButton1, &SpinButton::UpClick, &TForm1::SpinButton1UpClick);
  Bind(SpinButton1, &SpinButton::DownClick, &TForm1::SpinButton1DownClick);
  Bind(SpinButton2, &SpinButton::UpClick, &TForm1::SpinButton2UpClick);
  Bind(SpinButton2, &SpinButton::DownClick, &TForm1::SpinButton2DownClick);
  Bind(SpinButton3, &SpinButton::UpClick, &TForm1::SpinButton3UpClick);
  Bind(SpinButton3, &SpinButton::DownClick, &TForm1::SpinButton3DownClick);
  Bind(SpinButton4, &SpinButton::UpClick, &TForm1::SpinButton4UpClick);
  Bind(SpinButton4, &SpinButton::DownClick, &TForm1::SpinButton4DownClick);
  Bind(SpinButton5, &SpinButton::UpClick, &TForm1::SpinButton5UpClick);
  Bind(SpinButton5, &SpinButton::DownClick, &TForm1::SpinButton5DownClick);
  Bind(CheckBox1, &QCheckBox::toggled, &TForm1::CheckBox1Click);
  Bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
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

void TForm1::Edit1Change() { settings_.NumBugs = ValueOf(Edit1); }
void TForm1::Edit2Change() { settings_.BugThick = ValueOf(Edit2); }
void TForm1::Edit3Change() { settings_.BugLength = ValueOf(Edit3); }
void TForm1::Edit5Change() { settings_.BugBounce = ValueOf(Edit5); }

void TForm1::Edit4Change() {
  settings_.BugSpeed = std::min<std::int16_t>(ValueOf(Edit4), Low16(settings_.BugLength - 1));
}

void TForm1::StepDown(std::int16_t Settings::*field, QLineEdit* edit) {
  std::int16_t& setting = settings_.*field;
  setting = std::max(Stepped(setting, -1), InfoOf(field).low);
  edit->setText(Text(setting));
}

void TForm1::StepUp(std::int16_t Settings::*field, QLineEdit* edit) {
  const SettingInfo& info = InfoOf(field);
  std::int16_t& setting = settings_.*field;
  setting = std::min(Stepped(setting, +1), info.followsLength ? Low16(settings_.BugLength - 1) : info.high);
  edit->setText(Text(setting));
}

void TForm1::SpinButton1DownClick() { StepDown(&Settings::NumBugs, Edit1); }
void TForm1::SpinButton1UpClick() { StepUp(&Settings::NumBugs, Edit1); }
void TForm1::SpinButton2DownClick() { StepDown(&Settings::BugThick, Edit2); }
void TForm1::SpinButton2UpClick() { StepUp(&Settings::BugThick, Edit2); }

void TForm1::SpinButton3DownClick() {
  settings_.BugLength = std::max(Stepped(settings_.BugLength, -1), InfoOf(&Settings::BugLength).low);
  if (settings_.BugSpeed >= settings_.BugLength) {
    settings_.BugSpeed = Low16(settings_.BugLength - 1);
    Edit4->setText(Text(settings_.BugSpeed));
  }
  Edit3->setText(Text(settings_.BugLength));
}

void TForm1::SpinButton3UpClick() { StepUp(&Settings::BugLength, Edit3); }
void TForm1::SpinButton4DownClick() { StepDown(&Settings::BugSpeed, Edit4); }
void TForm1::SpinButton4UpClick() { StepUp(&Settings::BugSpeed, Edit4); }
void TForm1::SpinButton5DownClick() { StepDown(&Settings::BugBounce, Edit5); }  // its range is all 16 bits
void TForm1::SpinButton5UpClick() { StepUp(&Settings::BugBounce, Edit5); }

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
    QMetaObject::invokeMethod(this, [this] {
      if (!isMinimized()) return;
      setWindowState(windowState() & ~Qt::WindowMinimized);
      show();
      raise();
      activateWindow();
    }, Qt::QueuedConnection);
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
      if (watched != Button1) return false;
      Button1->click();  // Enter presses "Save" while it has the focus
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

bool SetupPath::Run() {
  if (!setupMode_) return true;
  if (form_.isVisible()) return false;
  application_.ShowPointer();
  form_.ShowModal();
  application_.RequestQuit();
  return true;
}

}  // namespace mxq
