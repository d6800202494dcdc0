// The saver on a Wayland desktop, spoken in Wayland itself on a connection of its own: an
// output with a surface and a scene of its own on every output, followed as outputs come and go.
// With the layer shell, the surfaces lie in the overlay layer, above panels, with the keyboard
// to themselves; behind the setup dialog they lie in the bottom layer, take no input and stay
// black. Without it, each is a full-screen toplevel on its output.
//
// Input goes to the run's Ending: keys through xkbcommon, the pointer in physical pixels of the
// desktop, a left click when released over one of the surfaces.
//
// Wake-ups: while some output wants ticks, the timer alone wakes the saver, once every
// Scene::kTickPeriod, and each tick reads what the compositor sent meanwhile; the connection
// itself is not watched. When no output wants ticks (none asks for frames: hidden or powered
// off), the timer stops and only the connection is watched, until a frame callback, input or a
// new output comes.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ending.h"
#include "core/settings.h"
#include "ui/wayland/connection.h"
#include "ui/wayland/output.h"

struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace mxq {

class Application;

class WaylandSaver : public QObject {
  Q_OBJECT

 public:
  enum class Mode {
    kSaver,         // above everything; the ending input ends it
    kBehindDialog,  // below the windows, the setup dialog among them; input is the dialog's
  };

  // Connects and shows the surfaces. Throws Exception when the compositor cannot be reached
  // or offers neither the layer shell nor xdg-shell.
  WaylandSaver(Application& application, const Settings& settings, Ending& ending, Mode mode);
  ~WaylandSaver() override;

  // Runs once, from the event loop, when the compositor first asks for a surface's picture (or
  // at once where there is no output to ask): the first paint, where the setup path begins.
  void SetSetupPath(std::function<void()> setupPath);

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
  void Tick();
  void RunSetupPath();
  // Runs the timer while some output wants ticks, else waits for the compositor.
  void TickOrWait();
  // The end as the Ending says it: once, and only for the saver above everything.
  void EndIf(bool ends);

  Application& application_;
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
  bool ended_ = false;
  std::function<void()> setupPath_;  // until it has run
  std::unique_ptr<WaylandConnection> connection_;  // last made: its first events reach the above
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer timer_;
};

}  // namespace mxq
