// SIGTERM, SIGINT and SIGHUP as an orderly quit, from the moment the program has read its command
// line to its last instruction, and within a second whatever holds the program up (a display that
// has stopped answering).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace mxq {

class QuitSignals {
 public:
  // Blocks the three signals in the calling thread and takes them on a thread of its own. Make
  // it first thing in main, before any other thread starts, so that every thread inherits the
  // block. Until a handler is set, and again once it is cleared, one of the signals ends the
  // process at once with exit code 0. Should no thread be had, the signals are left unblocked
  // with their default action, so that they still end the program.
  // dieBySignal: as DieBySignal, from the start.
  explicit QuitSignals(bool dieBySignal = false);
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
  ~QuitSignals();

  // While it lives, onQuit runs on the signals' thread, once for each signal that arrives: it
  // must only hand the request to the program's own thread. Once it is gone, onQuit runs no more.
  // A program that has not ended within kGrace of the first signal is ended then, as if it had
  // (exit code 0, or dying by the signal where DieBySignal asks for it).
  class Handling {
   public:
    Handling(QuitSignals& owner, std::function<void()> onQuit);
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;
    ~Handling();

   private:
    QuitSignals& owner_;
  };

  // Whether the signals are taken by the thread (false when no thread could be had).
  bool Taken() const { return waiter_.joinable(); }

  static constexpr std::chrono::milliseconds kGrace{1000};

  // The last of the signals that was handed to a handler, or 0.
  int Received() const { return received_.load(); }

  // Whether an end that a signal forces (before a handler is set, once it is cleared, or when the
  // grace is over) dies by the signal (a hosted saver) or exits with 0.
  void DieBySignal(bool die) { dieBySignal_.store(die); }

  // Ends the process by the signal, with its default action, as if it had never been caught:
  // what a daemon that sent it expects to see of the savers it ends.
  [[noreturn]] static void EndBy(int signal);

 private:
  void Wait();
  void SetHandler(std::function<void()> onQuit);

  std::mutex mutex_;
  std::function<void()> onQuit_;  // guarded by mutex_
  bool stopping_ = false;         // guarded by mutex_
  std::atomic<int> received_{0};
  std::atomic<bool> dieBySignal_{false};
  std::thread waiter_;
};

}  // namespace mxq
