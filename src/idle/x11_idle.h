// How long the X11 desktop has been idle, told by the server itself: the SYNC extension's
// IDLETIME counter, with an alarm that the server sends when the idle time crosses the threshold
// upwards, and one when input ends such a stretch. Nothing is polled: between alarms the
// connection is silent.
#pragma once

#include <xcb/dpms.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <chrono>
#include <utility>

#include "idle/idle_source.h"

namespace mxq {

class X11Idle : public IdleSource {
 public:
  // On the display $DISPLAY names. Throws Exception with a line for the user when the server
  // has no idle counter.
  explicit X11Idle(std::chrono::seconds threshold);
  ~X11Idle() override;
  X11Idle(const X11Idle&) = delete;
  X11Idle& operator=(const X11Idle&) = delete;

  int Fd() const override { return xcb_get_file_descriptor(xcb_); }
  bool Crossed() override;
  bool IdleNow() override;
  bool CameBack() override { return std::exchange(cameBack_, false); }
  // The server's own screen saver (xset s off) or its power saving (xset -dpms) turned off since
  // the watcher started: how xdg-screensaver suspend, and players, hold savers off on desktops
  // without a known daemon. One a user turned off before the watcher started is their setting,
  // not a hold.
  bool HeldOff() override {
    return (serverSaverAtStart_ && !ServerSaverOn()) || (powerSavingAtStart_ && !PowerSavingOn());
  }

 private:
  xcb_connection_t* xcb_;
  std::chrono::milliseconds threshold_;
  xcb_sync_counter_t counter_ = 0;
  xcb_sync_alarm_t alarm_ = 0;      // the threshold crossed upwards
  xcb_sync_alarm_t backAlarm_ = 0;  // and downwards: input
  bool cameBack_ = false;
  std::uint8_t firstEvent_ = 0;
  bool serverSaverAtStart_ = false;
  bool powerSavingAtStart_ = false;

  // An alarm on the idle time at the threshold, the transition given (XCB_SYNC_TESTTYPE_*).
  xcb_sync_alarm_t Alarm(std::uint32_t transition);
  bool ServerSaverOn();
  // False also where the server has no DPMS extension (Xvfb, Xwayland).
  bool PowerSavingOn();
};

}  // namespace mxq
