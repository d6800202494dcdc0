// The application: its title, the error box, the one guard around every event handler and the
// quit request.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <exception>
#include <utility>

namespace mxq {

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);

  // The title names the program to the user and captions its error boxes.
  void SetTitle(const QString& title);
  QString Title() const { return title_; }

  // Runs one event handler. An exception that escapes it is shown in the error box; the
  // handler stops there, what it changed stays changed, and the program goes on.
  template <typename Handler>
  void Guard(Handler&& handler) {
    try {
      std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
      ShowError(QString::fromStdString(error.what()));
    }
  }

  // The error box: modal, captioned with the title (at most its first 63 characters), the
  // message followed by ".", a critical icon and one OK button. A long word in the message
  // wraps (at an invisible break) rather than widen the box past the screen.
  void ShowError(const QString& message);

  // The last-resort box for an error that escaped start-up: "Application Error", the error's
  // kind, the program's file name and the message.
  void ShowStartupError(const std::exception& error);

  // Asks the message loop to end once it takes the request from its queue; closes nothing.
  // A modal loop that takes it ends too.
  void RequestQuit();

  // Last line of defence: no exception crosses the event loop.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QString title_;
  QPointer<QWidget> lastFocus_;  // the last widget outside an error box to have the focus
};

}  // namespace mxq
