// SIGTERM, SIGINT and SIGHUP as an orderly quit request, taken through the event loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace mxq {

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  // Blocks the three signals in the calling thread. Call it before any other thread starts, so
  // that every thread inherits the block and none is ended by them; one that arrives meanwhile
  // waits until a QuitSignals takes it.
  static void Block();

  // Calls onQuit from the event loop whenever one of the signals arrives.
  explicit QuitSignals(std::function<void()> onQuit);
  ~QuitSignals() override;

 private:
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onQuit_;
};

}  // namespace mxq
