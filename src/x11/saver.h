// The saver on X11, spoken in X11 itself, without the toolkit: one connection for everything
// (windows, drawing, input), one Ending, driven by a loop (system/saver_loop.h): its own, or the
// setup dialog's. The X server keeps the pictures: each scene draws in an ink mask, whose
// paintings the server draws as fills (x11/painter.h), and the saver keeps no pixels of its own.
//
// Three hosts share it (x11/hosts.h). Its own windows above everything cover every monitor
// (RandR; mirrored monitors share one), above panels and every other window under any window
// manager or none: once shown, in the composite overlay window, above every child of the root;
// without Composite raised again on the next tick (but at most once in five) when another
// program's window covers it (its own never raise themselves over each other). The pointer and
// then the keyboard are grabbed on the root window first, and the windows map only once both
// grabs are held: while another program holds one (an open menu, a drag) nothing is hidden, the
// keyboard is not touched while the pointer is held, the grabs are tried again every kGrabRetry,
// and the wait is said once after a few seconds; input meanwhile (the server's idle time) ends the
// run before it ever shows. A grab lost once shown is tried again every tick. The X server's own
// screen saver coming on ends the run at once, for the locker that it starts. Keys go through
// xkbcommon with the keymap as it is now, the pointer in the desktop's pixels, to the run's
// Ending, whose verdict ends the run (after a change of monitors the pointer's next position is
// its origin anew); after any change of monitors every monitor is covered by exactly one window
// of its size (core/monitor_cover.h). Behind the dialog the same windows never raise themselves,
// come straight back when a window manager minimises them with the dialog, and a window
// manager's close of one ends the run; the first exposure of the first window is the dialog's
// cue (SaverHooks::Painted).
//
// Every event already queued is read before the saver acts (of a burst of resizes or monitor
// changes only the last state is made; a window destroyed meanwhile ends the run at once), and
// what its own requests queued meanwhile is read too before it returns: a loop that watches the
// connection misses nothing. A window that no one can see does not tick, and is drawn again at
// once when it shows.
#pragma once

#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/ending.h"
#include "core/rect.h"
#include "core/scene.h"
#include "core/settings.h"
#include "system/keyboard.h"
#include "system/saver_loop.h"
#include "x11/atoms.h"
#include "x11/hosts.h"
#include "x11/painter.h"
#include "x11/pixel_format.h"
#include "x11/reply.h"
#include "x11/window_format.h"

namespace mxq {

class X11Saver final : public DrivenSaver {
 public:
  // On the display $DISPLAY names, over the connection given (which it owns from now on; nullptr:
  // one of its own), in the host given; a daemon's window is daemonWindow (0: the root window).
  // Throws Exception with a line for the user when the display or the window is not there or
  // cannot be drawn in.
  X11Saver(const Settings& settings, X11Host host, std::uint32_t daemonWindow, SaverHooks hooks,
           xcb_connection_t* connection = nullptr);
  ~X11Saver() override;
  X11Saver(const X11Saver&) = delete;
  X11Saver& operator=(const X11Saver&) = delete;

  // If the connection is lost, in any of these: one line and exit code 1.
  int Fd() const override { return xcb_get_file_descriptor(xcb_); }
  bool WantsTicks() const override;
  std::chrono::milliseconds TickPeriod() const override {
    return WaitsForGrabs() && !mapped_ ? kGrabRetry : kTickPeriod;
  }
  void Tick() override;
  void ReadAvailable() override;
  bool Ended() const override { return ended_ || ending_.Ended(); }

  // The icon of its own windows, now and after every change of monitors (_NET_WM_ICON).
  void SetIcon(const std::vector<std::uint32_t>& icon) override;
  // The first of its own windows (the primary monitor's: the dialog's owner), which a change of
  // monitors may replace; 0 in a daemon's window or while it has none.
  std::uint32_t FirstWindow() const override {
    return !rules_.ownWindows || surfaces_.empty() ? 0 : surfaces_.front()->window;
  }

 private:
  struct Surface {
    Surface(const Settings& settings, std::uint64_t stream, InkMask::BlackBelow black)
        : scene(settings, StreamSeeds(stream), black) {}
    bool Draws() const { return scene.GetPicture().HasPixels(); }
    xcb_window_t window = 0;
    Rect area;  // on the root window, pixels
    MaskScene scene;
    bool visible = false;          // mapped, and not wholly covered: it ticks
    bool exposurePending = false;  // an exposure (or a return into view) waits to be acted on
    bool raiseDue = false;         // another window may cover it: looked at on the next tick
    bool wholeDue = false;         // the whole picture at the next tick (ExposedDraw::kWholeAtNextTick)
    bool toldNoPicture = false;
  };

  // Events of one batch, the last word on each; acted on once all queued ones are read.
  struct Batch {
    bool any = false;
    bool monitorsChanged = false;
    std::optional<std::pair<int, int>> hostSize;
    std::vector<std::pair<int, int>> pointer;  // its positions, root pixels, in order
    // The daemon's window destroyed, a window manager closed one of ours, or the X server's own
    // screen saver came on above our own windows.
    bool gone = false;
  };

  void OpenHost(std::uint32_t window);
  // The own windows (own_windows.cpp): made, kept covering the monitors, with their input.
  void OpenOwn();
  // Every monitor covered once, as the monitors are now.
  void Cover();
  std::vector<Rect> Monitors() const;
  Surface& AddOwnWindow(const Rect& area);
  void PlaceOwnWindow(Surface& surface, const Rect& area);
  // Its state, its icon, and mapped: a window manager reads them as it takes the window on.
  void MapOwnWindow(const Surface& surface);
  void PutIcon(xcb_window_t window);
  // Asks the window manager to make a managed window full screen, or to leave full screen.
  void AskFullScreen(const Surface& surface, bool fullScreen);
  // The X server's own screen saver (MIT-SCREEN-SAVER): when it comes on, the saver gives the
  // screen and the grabs up at once, for the locker that its coming starts (xss-lock), or for the
  // server's own blank; on at the start, the run ends there.
  void WatchServerSaver();
  void SetUpKeyboard();
  // The keymap as the server has it now.
  void ReadKeymap();
  // Both grabs on the root window, or neither; true when both are held. While it waits to show,
  // input since the wait began (the server's idle time) ends the run instead.
  bool Grab();
  // Until both grabs are held (its own windows above everything only): tried every tick while
  // shown, every kGrabRetry before, and once they are, the windows mapped.
  void TakeGrabsAndShow();
  bool WaitsForGrabs() const { return rules_.input && !grabbed_; }
  // A wait before the first show: its start kept, and said once after kSayWaitingAfter.
  void NoteTheWait();
  // Once both grabs are held, before the first show: its windows go into the composite overlay
  // window, which the server keeps above every child of the root, so that no program's window
  // that raises itself over and over ever comes above them. Without Composite, or where a
  // compositing manager runs (which draws in the overlay, over what lies there), they stay
  // children of the root.
  void MoveAboveAll();

  // One event of a batch, noted in the batch or its surface; true from the two below when the
  // event was theirs. TakeInput runs only for a host with input.
  void Take(const xcb_generic_event_t& event, Batch& batch);
  bool TakeExtension(const xcb_generic_event_t& event, int type, Batch& batch);
  bool TakeInput(const xcb_generic_event_t& event, int type, Batch& batch);
  void Act(const Batch& batch);
  Surface* Find(xcb_window_t window);
  void Key(const xcb_key_press_event_t& event);
  void Visibility(Surface& surface, std::uint8_t state);
  // Raises it when another program's window covers it; true when it did.
  bool RaiseIfCovered(Surface& surface);
  void ClientMessage(const xcb_client_message_event_t& message, Batch& batch);

  // The scene anew at the surface's size.
  void Remake(Surface& surface, int width, int height);
  // An exposure, as the host has it: the picture afresh, or shown whole at the next tick.
  void Repaint(Surface& surface);

  const Settings& settings_;
  const HostRules rules_;
  SaverHooks hooks_;
  xcb_connection_t* xcb_;
  xcb_window_t root_ = 0;
  xcb_window_t parent_ = 0;            // of its own windows: the root, or the composite overlay window once shown
  PixelFormat format_;                 // of the host window, or of the screen's visual for our own
  std::optional<X11Painter> painter_;  // for windows of that format
  std::vector<std::unique_ptr<Surface>> surfaces_;
  std::uint64_t scenesMade_ = 0;
  Ending ending_;       // its verdict ends the run
  bool ended_ = false;  // the window gone or closed
  std::vector<std::uint32_t> icon_;
  Atoms atoms_;  // its own windows'; none in a daemon's
  xcb_cursor_t blank_ = 0;
  bool grabbed_ = false;  // both grabs held
  static constexpr std::chrono::milliseconds kGrabRetry{500};
  static constexpr std::chrono::seconds kSayWaitingAfter{3};
  static constexpr std::chrono::milliseconds kIdleSlack{50};           // the server's clock against ours
  std::optional<std::chrono::steady_clock::time_point> waitingSince_;  // for another's grab, not yet shown
  bool toldWaiting_ = false;
  xcb_sync_counter_t idleCounter_ = 0;  // IDLETIME, 0 without it
  bool mapped_ = false;                 // its own windows mapped: at once without input, else once grabbed
  static constexpr int kRaiseTicks = 5;
  int ticksSinceRaise_ = kRaiseTicks;
  std::uint8_t randrEvents_ = 0;        // the first event code of RandR, 0 without it
  std::uint8_t xkbEvents_ = 0;          // the event code of XKB, 0 without it
  std::uint8_t serverSaverEvents_ = 0;  // the first event code of MIT-SCREEN-SAVER, 0 without it
  std::int32_t keyboardDevice_ = -1;
  Keyboard keys_;
};

}  // namespace mxq
