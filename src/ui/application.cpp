// The application: title, error boxes, guard, quit request, pointer.
#include "ui/application.h"

#include <cxxabi.h>

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace mxq {

namespace {

QString KindOf(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return QString::fromLatin1(status == 0 && readable ? readable.get() : mangled);
}

// The text with a break allowed (a zero-width space) in every run of 32 characters without a
// blank: a long value in a message wraps instead of widening the box to the screen.
QString Breakable(const QString& text) {
  constexpr int kLongestRun = 32;
  QString out;
  int run = 0;
  for (const QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > kLongestRun) {
      out += QChar(0x200B);
      run = 1;
    }
    out += c;
  }
  return out;
}

void RunBox(QMessageBox& box) {
  box.setWindowModality(Qt::ApplicationModal);
  // Above the saver window, which stays on top of everything else.
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  connect(this, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && qobject_cast<QMessageBox*>(now->window()) == nullptr) lastFocus_ = now;
  });
}

void Application::SetTitle(const QString& title) {
  title_ = title;
  // Not the display name: Qt would append that to every window title.
  setApplicationName(title);
}

void Application::ShowError(const QString& message) {
  // Where the user was, even while an earlier box's window is still handing the focus back.
  const QPointer<QWidget> focus = lastFocus_;
  QMessageBox box(QMessageBox::Critical, title_.left(63), Breakable(message + "."), QMessageBox::Ok,
                  focus ? focus->window() : nullptr);
  RunBox(box);
  if (focus) {
    focus->window()->activateWindow();
    focus->setFocus(Qt::OtherFocusReason);
  }
}

void Application::ShowStartupError(const std::exception& error) {
  const QString program = QFileInfo(applicationFilePath()).fileName();
  QMessageBox box(
      QMessageBox::Critical, "Application Error",
      Breakable(
          QString("Exception %1 in module %2.\n%3.").arg(KindOf(error), program, QString::fromStdString(error.what()))),
      QMessageBox::Ok);
  RunBox(box);
}

// Not quit(): in Qt 6 that first asks every window to close, and a window may refuse.
void Application::RequestQuit() {
  QMetaObject::invokeMethod(
      this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Guard([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace mxq
