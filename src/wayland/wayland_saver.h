// The saver on a Wayland desktop, spoken in Wayland itself on a connection of its own: an
// output with a surface and a scene of its own on every output, followed as outputs come and go.
// With the layer shell, the surfaces lie in the overlay layer, above panels, with the keyboard
// to themselves; behind the setup dialog they lie in the bottom layer and take no input, their
// scenes ticking as the X11 saver's do there (black, white with trails). Without it, each is a full-screen toplevel on
// its output.
//
// Input goes to the run's Ending: keys through xkbcommon, the pointer in physical pixels of the
// desktop, a left click when released over one of the surfaces. Should another program's window
// take the keyboard from the saver and keep it past the compositor's next answer (KWin and mutter
// give it to a window that maps; sway hands it straight back), the saver ends, with one line:
// the keys typed to end it would reach a window that it hides.
//
// No toolkit: a loop drives it (system/saver_loop.h), its own or the dialog's (setup mode). An
// output wants ticks while it asks for frames: hidden or powered off, it does not, and only the
// connection wakes the saver, until a frame callback, input or a new output comes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ending.h"
#include "core/settings.h"
#include "system/keyboard.h"
#include "system/saver_loop.h"
#include "wayland/connection.h"
#include "wayland/output.h"

struct wl_callback;
struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;

namespace mxq {

class WaylandSaver final : public DrivenSaver {
 public:
  // Connects and shows the surfaces. Throws Exception when the compositor cannot be reached
  // or offers neither the layer shell nor xdg-shell. A failure inside an event is "Out of
  // system resources" (no buffer for an output).
  WaylandSaver(const Settings& settings, SaverPlace place, SaverHooks hooks);
  ~WaylandSaver() override;
  WaylandSaver(const WaylandSaver&) = delete;
  WaylandSaver& operator=(const WaylandSaver&) = delete;

  // If the connection is lost, in any of these: one line and exit code 1.
  int Fd() const override { return connection_->Fd(); }
  bool WantsTicks() const override;
  void Tick() override;
  void ReadAvailable() override;
  // The Ending's verdict, or the compositor closed a surface or another window took the
  // keyboard; above everything only.
  bool Ended() const override { return closed_ || ending_.Ended(); }

  // What the Wayland listeners call; not for the program's own use.
  void Seat(std::uint32_t capabilities);
  void Keymap(int fd, std::uint32_t size);
  void KeyboardAt(wl_surface* surface);
  void KeyboardLeft(wl_surface* surface);
  void KeyboardChecked();
  void Key(std::uint32_t key, std::uint32_t state);
  void Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  void PointerAt(wl_surface* surface, double x, double y, std::uint32_t enterSerial);
  void PointerMoved(double x, double y);
  void Button(std::uint32_t button, std::uint32_t state);

 private:
  void AddOutput(std::uint32_t name, wl_output* output);
  // What a read brought, acted on once it is all in: the outputs' new sizes and scales first,
  // then, in order, keys, the left button, the pointer's positions; after a change of outputs only the last position,
  // as the origin anew (the compositor sends the same place again in the new layout, before or after the outputs'
  // news). The listeners only note what came.
  void Act();
  // A surface closed or the keyboard taken: the run ends, above everything only.
  void Close();

  const Settings& settings_;
  Ending ending_;
  const SaverPlace place_;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
  std::uint64_t outputsMade_ = 0;
  wl_seat* seat_ = nullptr;  // the connection's
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  Keyboard keys_;
  // One of our surfaces has the keyboard focus.
  bool keyboardHere_ = false;
  wl_callback* keyboardCheck_ = nullptr;  // whether it came back, once the compositor is through
  WaylandOutput* pointerOutput_ = nullptr;
  double pointerX_ = 0;  // on pointerOutput_'s surface, logical pixels
  double pointerY_ = 0;
  // One input of the ending's, noted by a listener.
  struct Input {
    enum class Kind { kKey, kLeftPressed, kLeftReleased, kMove };
    Kind kind = Kind::kKey;
    Ending::Key key = Ending::Key::kNone;  // kKey
    bool inside = false;                   // kLeftReleased: over one of the surfaces
    WaylandOutput* output = nullptr;       // kMove: on its surface, logical pixels
    double x = 0, y = 0;
  };
  std::vector<Input> inputs_;   // of this read, in order
  bool layoutChanged_ = false;  // in this read
  SaverHooks hooks_;
  bool closed_ = false;
  std::unique_ptr<WaylandConnection> connection_;  // last made: its first events reach the above
};

}  // namespace mxq
