// The saver's word that its loop still goes round, for whoever must free the screen from a saver
// that has stopped: a byte every kBeatPeriod on the socket that the idle watcher hands it
// (kVariable names its descriptor), and an alarm of its own that ends a loop that has not gone
// round for kStuckLimit, with a watcher or without. Beating costs no wake-up while the saver
// draws (the ticks wake it); while it draws nothing, its loop wakes once a kBeatPeriod for it.
#pragma once

#include <chrono>

namespace mxq {

class Heartbeat {
 public:
  static constexpr std::chrono::milliseconds kBeatPeriod{1000};
  static constexpr unsigned kStuckLimitSeconds = 5;
  static constexpr const char* kVariable = "MXQ_HEARTBEAT_FD";

  // The watcher's socket when the environment names one (and the variable goes from it: no
  // program the saver might start inherits it); the alarm armed.
  Heartbeat();
  // The alarm disarmed.
  ~Heartbeat();
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

  // At each round of the loop: beats once kBeatPeriod has passed since the last beat. False once
  // the watcher has gone (its end of the socket closed): the run is to end, as it does when the
  // watcher ends it.
  bool Beat();
  // How long the loop may wait for other things before it must beat, milliseconds.
  int MillisecondsToBeat() const;

 private:
  int fd_ = -1;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace mxq
