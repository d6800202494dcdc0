// The saver on X11, spoken in X11 itself, without the toolkit: one connection for everything
// (windows, images, input), one loop, one Ending.
//
// Two hosts share it:
//   a daemon's window   one scene at the window's size, followed as the window is resized; it never
//                       maps, moves, resizes or grabs the window and takes no input: the daemon owns
//                       the end, by SIGTERM or by destroying the window, which ends the run quietly;
//                       an exposure repaints the scene as it stands
//   its own windows     a black override-redirect window on every monitor (RandR; mirrored monitors
//                       share one), above panels and every other window under any window manager or
//                       none, raised again when another program's window covers it (its own never
//                       raise themselves over each other); keyboard and pointer grabbed, the pointer
//                       hidden; keys through xkbcommon, the pointer in the desktop's pixels, to the
//                       run's Ending, whose verdict ends the run; an exposure starts the picture
//                       afresh; after any change of monitors every monitor is covered by exactly one
//                       window of its size (core/monitor_cover.h)
//
// The loop reads every event already queued before it acts (of a burst of resizes or monitor
// changes only the last state is made; a window destroyed meanwhile ends the run at once). While
// some window can be seen it wakes once a tick, on the tick, and reads then what the server sent;
// while none can be seen it waits on the connection and wakes for nothing else. A window that no
// one can see does not tick, and is drawn again at once when it shows. A quit request wakes it at
// any time.
#pragma once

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
#include "system/quit_request.h"
#include "x11/image.h"
#include "x11/pixel_format.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace mxq {

class X11Saver {
 public:
  // On the display $DISPLAY names: in the daemon's window when one is given (the root window when
  // hostWindow holds 0), else in windows of its own. Throws Exception with a line for the user
  // when the window is not there or cannot be drawn in.
  X11Saver(const Settings& settings, const QuitRequest& quit, std::optional<std::uint32_t> hostWindow);
  ~X11Saver();
  X11Saver(const X11Saver&) = delete;
  X11Saver& operator=(const X11Saver&) = delete;

  // Draws until the run ends: the Ending's verdict, the daemon's window gone, or the quit
  // request (also one made before Run). The X server lost ends the program with one line and
  // exit code 1.
  void Run();

 private:
  struct Surface {
    Surface(const Settings& settings, std::uint64_t stream) : scene(settings, Scene::StreamSeeds(stream)) {}
    xcb_window_t window = 0;
    Rect area;  // on the root window, pixels
    Scene scene;
    std::unique_ptr<X11Image> image;  // the scene draws in its memory
    bool seen = false;
    bool exposed = false;  // an exposure waits to be acted on
    bool toldNoImage = false;
  };

  // Events of one batch, the last word on each; acted on once all queued ones are read.
  struct Batch {
    bool monitorsChanged = false;
    std::optional<std::pair<int, int>> hostSize;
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
  void SetUpKeyboard();
  void Grab();

  void Take(const xcb_generic_event_t& event, Batch& batch);
  void Act(const Batch& batch);
  Surface* Find(xcb_window_t window);
  void Key(const xcb_key_press_event_t& event);
  void Visibility(Surface& surface, std::uint8_t state);

  // The image and the scene anew at the surface's size.
  void Remake(Surface& surface, int width, int height);
  void Tick(Surface& surface);
  void ShowAll(Surface& surface);
  void ShowChanged(Surface& surface);

  const Settings& settings_;
  const QuitRequest& quit_;
  const bool hosted_;
  xcb_connection_t* xcb_;
  xcb_window_t root_ = 0;
  PixelFormat format_;  // of the host window, or of the screen's visual for our own
  std::vector<std::unique_ptr<Surface>> surfaces_;
  std::uint64_t scenesMade_ = 0;
  Ending ending_;  // its verdict ends the run
  xcb_cursor_t blank_ = 0;
  bool grabbed_ = false;
  int grabTries_ = 0;
  std::uint8_t randrEvents_ = 0;  // the first event code of RandR, 0 without it
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keyState_ = nullptr;
  std::chrono::steady_clock::time_point nextTick_;
};

}  // namespace mxq
