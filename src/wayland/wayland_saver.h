// The saver on a Wayland desktop, spoken in Wayland itself on a connection of its own: an
// output with a surface and a scene of its own on every output, followed as outputs come and go.
// With the layer shell, the surfaces lie in the overlay layer, above panels, with the keyboard
// to themselves; behind the setup dialog they lie in the bottom layer, take no input and stay
// black. Without it, each is a full-screen toplevel on its output.
//
// Input goes to the run's Ending: keys through xkbcommon, the pointer in physical pixels of the
// desktop, a left click when released over one of the surfaces.
//
// No toolkit: a loop drives it, its own (Run, for the saver) or the dialog's (setup mode).
// Wake-ups: while some output wants ticks, the tick alone wakes the saver, once every
// Scene::kTickPeriod, and each tick reads what the compositor sent meanwhile; the connection
// itself is not watched. When no output wants ticks (none asks for frames: hidden or powered
// off), only the connection is watched, until a frame callback, input or a new output comes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ending.h"
#include "core/settings.h"
#include "system/quit_request.h"
#include "wayland/connection.h"
#include "wayland/output.h"

struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace mxq {

class WaylandSaver {
 public:
  enum class Mode {
    kSaver,         // above everything; the ending input ends it
    kBehindDialog,  // below the windows, the setup dialog among them; input is the dialog's
  };

  // What the saver tells its loop; each runs inside the saver's dispatch, which no exception may
  // cross: it only hands the word on.
  struct Hooks {
    std::function<void()> ended;                    // the Ending's verdict, once
    std::function<void(const std::string&)> failed;  // a failure inside an event ("Out of system resources")
    std::function<void()> painted;                  // the compositor asked for a first picture, once
  };

  // Connects and shows the surfaces. Throws Exception when the compositor cannot be reached
  // or offers neither the layer shell nor xdg-shell.
  WaylandSaver(const Settings& settings, Ending& ending, Mode mode, Hooks hooks);
  ~WaylandSaver();
  WaylandSaver(const WaylandSaver&) = delete;
  WaylandSaver& operator=(const WaylandSaver&) = delete;

  // The saver's own loop: until the Ending's verdict or the quit request.
  void Run(const QuitRequest& quit);

  // For a loop that drives it: the connection, readable when the compositor sent something;
  // whether some output wants ticks (then tick every Scene::kTickPeriod and leave the connection
  // unwatched); one tick; what came, read.
  int Fd() const { return connection_->Fd(); }
  bool WantsTicks() const;
  void Tick();
  void ReadAvailable() { connection_->ReadAvailable(); }

  // What the Wayland listeners call; not for the program's own use.
  void Seat(std::uint32_t capabilities);
  void Keymap(int fd, std::uint32_t size);
  void Key(std::uint32_t key, std::uint32_t state);
  void Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  void PointerAt(wl_surface* surface, double x, double y, std::uint32_t enterSerial);
  void PointerMoved(double x, double y);
  void Button(std::uint32_t button, std::uint32_t state);

 private:
  void AddOutput(std::uint32_t name, wl_output* output);
  // The end as the Ending says it: once, and only for the saver above everything.
  void EndIf(bool ends);

  const Settings& settings_;
  Ending& ending_;
  const Mode mode_;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
  std::uint64_t outputsMade_ = 0;
  wl_seat* seat_ = nullptr;  // the connection's
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keyState_ = nullptr;
  WaylandOutput* pointerOutput_ = nullptr;
  double pointerX_ = 0;  // on pointerOutput_'s surface, logical pixels
  double pointerY_ = 0;
  Hooks hooks_;
  bool ended_ = false;    // the Ending's verdict, or the compositor closed a surface: once
  bool painted_ = false;  // the first picture asked for, told
  std::unique_ptr<WaylandConnection> connection_;  // last made: its first events reach the above
};

}  // namespace mxq
