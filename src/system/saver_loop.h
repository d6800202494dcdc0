// A saver that a loop drives, on X11 or Wayland alike, and the saver's own loop for it: one poll
// over the quit request, the display's connection and the next tick.
//
// Wake-ups: while the saver wants ticks, the tick alone wakes the loop, once every
// kTickPeriod, and each tick reads what the display sent meanwhile (the word that the last
// frame is done comes every frame: watched, it would wake the saver twice a frame); the
// connection itself is not watched. While it wants none (nothing of it can be seen), the
// connection, the quit request and the heartbeat (system/heartbeat.h) wake it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/scene.h"
#include "system/heartbeat.h"
#include "system/quit_request.h"

namespace mxq {

// Where a saver stands, on either display.
enum class SaverPlace {
  kAboveAll,      // above every window; the ending input ends it
  kBehindDialog,  // below the windows, the setup dialog among them; input is the dialog's
};

// What a saver tells the loop that drives it. Each hook runs inside the saver's reading or
// ticking, which no exception may cross: it only hands the word on. Either may be empty.
class SaverHooks {
 public:
  SaverHooks() = default;
  SaverHooks(std::function<void(const std::string&)> failed, std::function<void()> painted)
      : failed_(std::move(failed)), painted_(std::move(painted)) {}

  // A failure inside an event (no picture for a surface).
  void Fail(const std::string& message) const {
    if (failed_) failed_(message);
  }
  // The display asked for a first picture: told the first time only.
  void Painted() {
    if (toldPainted_) return;
    toldPainted_ = true;
    if (painted_) painted_();
  }

 private:
  std::function<void(const std::string&)> failed_;
  std::function<void()> painted_;
  bool toldPainted_ = false;
};

class DrivenSaver {
 public:
  virtual ~DrivenSaver() = default;

  // The connection, readable when the display sent something.
  virtual int Fd() const = 0;
  // Whether some surface wants ticks: then tick every TickPeriod() and leave the
  // connection unwatched.
  virtual bool WantsTicks() const = 0;
  // How often it wants them: kTickPeriod while it draws, less often while it only waits.
  virtual std::chrono::milliseconds TickPeriod() const { return kTickPeriod; }
  // One tick, with what the display sent meanwhile.
  virtual void Tick() = 0;
  // What the display sent, read and acted on.
  virtual void ReadAvailable() = 0;
  // The run is over: the user's input that ends it, or its window gone or closed. The loop that
  // drives the saver ends it; the saver only says so.
  virtual bool Ended() const = 0;

  // Behind the dialog: the icon its windows show (width, height, then the pixels as ARGB, row by
  // row), and the window that the dialog stands above (an X11 window's id; 0 where there is none:
  // a daemon's window, Wayland).
  virtual void SetIcon(const std::vector<std::uint32_t>& icon) { static_cast<void>(icon); }
  virtual std::uint32_t FirstWindow() const { return 0; }
};

// Drives the saver until it has ended, the quit request comes (also one made before) or the
// watcher that runs it has gone; beats at every round.
void RunSaverLoop(DrivenSaver& saver, const QuitRequest& quit, Heartbeat& heartbeat);

}  // namespace mxq
