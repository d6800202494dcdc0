// What the windows' tests share: the application, and a watch on the error box.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <string>
#include <vector>

#include "ui/application.h"

namespace mxq::testing {

inline Application& App() { return static_cast<Application&>(*qApp); }

// Drops a quit request that no loop took, so that it cannot end a later test's modal loop.
inline void DropPendingQuit() { QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall); }

struct ErrorBox {
  std::string caption;
  std::string text;
  QMessageBox::Icon icon;
  int buttons;
  bool operator==(const ErrorBox&) const = default;
};

// Answers every error box that comes up with OK, and keeps what each one showed.
class ErrorBoxWatcher {
 public:
  ErrorBoxWatcher() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) continue;
        // The text as read, without the invisible breaks that let long words wrap.
        boxes.push_back({box->windowTitle().toStdString(), box->text().remove(QChar(0x200B)).toStdString(), box->icon(),
                         static_cast<int>(box->buttons().size())});
        widths.push_back(box->width());
        box->button(QMessageBox::Ok)->click();
      }
    });
    timer_.start();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const ErrorBox& box : boxes) texts.push_back(box.text);
    return texts;
  }
  std::vector<ErrorBox> boxes;
  std::vector<int> widths;  // of each box as it showed, pixels

 private:
  QTimer timer_;
};

}  // namespace mxq::testing
