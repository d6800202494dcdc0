// What the idle watcher asks of a desktop: to be told, without polling, when it has been idle for
// the threshold, and whether it is idle now. Three: X11 (the server's idle counter), Wayland (the
// compositor's idle protocol) and GNOME (mutter's idle monitor on the session bus).
#pragma once

namespace mxq {

class IdleSource {
 public:
  virtual ~IdleSource() = default;

  // Readable when the desktop sent something.
  virtual int Fd() const = 0;
  // Reads what came; true when the desktop became idle for the threshold since. If the desktop
  // is lost: one line and exit code 1.
  virtual bool Crossed() = 0;
  // Whether the desktop has been idle for the threshold now.
  virtual bool IdleNow() = 0;
  // Whether input came after an idle stretch of the threshold (the user is back), as read by the
  // last Crossed; each return once. False where the desktop does not tell it (mutter).
  virtual bool CameBack() { return false; }
  // The session bus went: a source that the bus carried (mutter's) ends the program with one line
  // and exit code 1; the others go on.
  virtual void BusLost() {}
  // Whether the desktop's own setting holds the saver off now (X11: the server's screen saver or
  // power saving turned off since the watcher started, as xdg-screensaver suspend does). Asked
  // when the saver is due, and while it holds, every kHeldOffRecheck.
  virtual bool HeldOff() { return false; }
  static constexpr int kHeldOffRecheckMilliseconds = 5000;
};

}  // namespace mxq
