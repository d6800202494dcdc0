// The saver running as a child of the idle watcher, supervised. Its standard error comes to the
// watcher through a pipe, and each of its lines is passed on to the watcher's own once in the
// watcher's life: a saver that says the same at every run (no layer shell on GNOME) is heard once.
// Its end is seen on its pidfd, or where none can be had (seccomp, a kernel before 5.3) as the end
// of that pipe, whose other end only the saver holds. Its heartbeat (system/heartbeat.h) comes on
// a socket of its own: a saver silent for kSilenceLimit (stopped, hung in a call), or for
// kAfterInput once the user is back, is to be killed, and the X server or the compositor frees
// the screen and the grabs with its connection.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "system/heartbeat.h"

namespace mxq {

class SaverChild {
 public:
  static constexpr auto kSilenceLimit = 3 * Heartbeat::kBeatPeriod;
  static constexpr std::chrono::seconds kStartLimit{10};      // to the first beat: a slow display's start
  static constexpr std::chrono::milliseconds kEndGrace{500};  // from SIGTERM to SIGKILL
  // From input to a beat: a healthy saver ends on it or beats within its period.
  static constexpr auto kAfterInput = Heartbeat::kBeatPeriod + std::chrono::milliseconds(500);

  // Starts the program with the words (argv[0] first), in the watcher's environment without a Qt
  // platform (which concerns the setup dialog alone). said: the lines passed on so far.
  SaverChild(const std::string& program, const std::vector<std::string>& words, std::set<std::string>& said);
  // The watcher ends, or gives way: its saver with it, a stopped or deaf one too (SIGCONT and
  // SIGTERM, SIGKILL after kEndGrace).
  ~SaverChild();
  SaverChild(const SaverChild&) = delete;
  SaverChild& operator=(const SaverChild&) = delete;

  bool Started() const { return pid_ >= 0; }
  // Readable when the saver said something, beat or ended.
  std::vector<pollfd> Watched() const;
  bool Ended();
  // The saver's complete lines so far, each passed on unless it was said before.
  void PassOn();
  // The beats that came; then whether the saver has been silent for too long. A saver without a
  // heartbeat socket is never taken for silent.
  bool Silent();
  // The user is back (the desktop's idle time went to zero): a saver that has beaten before must
  // now end or beat again soon.
  void UserBack();
  // How long the watcher may wait before it must look at the heartbeat again, milliseconds.
  int MillisecondsToSilence() const;
  // Ends a saver that no longer answers: nothing it could do would free the screen sooner.
  void Kill();

 private:
  static constexpr int kBeatFd = 3;  // in the saver

  std::chrono::steady_clock::time_point SilentFrom() const;
  // Whether it ends within the time, its pidfd watched (else its pipe, else the time waited).
  bool EndsWithin(std::chrono::milliseconds time);

  std::set<std::string>& said_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int output_ = -1;  // its standard error
  int beats_ = -1;   // its heartbeat
  bool outputEnded_ = false;
  std::string pending_;  // a line begun
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastBeat_;
  bool beaten_ = false;
  bool beatsClosed_ = false;                                      // the saver's end of the socket is closed
  std::optional<std::chrono::steady_clock::time_point> inputAt_;  // the user back, no beat since
};

}  // namespace mxq
