// What the idle watcher asks of a desktop: to be told, without polling, when it has been idle for
// the threshold, and whether it is idle now. One for X11 (the server's idle counter), one for
// Wayland (the compositor's idle protocol).
#pragma once

namespace mxq {

class IdleSource {
 public:
  virtual ~IdleSource() = default;

  // Readable when the desktop sent something.
  virtual int Fd() const = 0;
  // Reads what came; true when the desktop became idle for the threshold since. The desktop
  // lost ends the program with one line and exit code 1.
  virtual bool Crossed() = 0;
  // Whether the desktop has been idle for the threshold now.
  virtual bool IdleNow() = 0;
};

}  // namespace mxq
