// The saver on a Wayland desktop, spoken in Wayland itself on a connection of its own: a surface
// on every output, followed as outputs come and go, each with its own Buffer and swarm at the
// output's size in physical pixels and shown one to one (the buffer scale is the output's; with
// a fractional scale, where the compositor offers it, the buffer has the physical pixels and a
// viewport shows it at the surface's size).
// With the layer shell, the surfaces lie in the overlay layer, above panels, with the keyboard
// to themselves; behind the setup dialog they lie in the bottom layer and take no input. Without
// it, each is a full-screen toplevel on its output.
//
// Frames: Buffer draws straight in one of two wl_shm buffers while the compositor shows the
// other; the tick steps every swarm every 10 ms, and what changed is shown with damage for the
// changed areas only, at most once per frame callback; the next buffer is brought up to date by
// copying those areas. An output that asks for no frames (hidden, powered off) costs nothing:
// its swarm rests.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_keyboard;
struct wl_pointer;
struct wl_surface;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace mxq {

class Application;

class WaylandSaver : public QObject {
  Q_OBJECT

 public:
  enum class Mode {
    kSaver,         // above everything; the first character key, left click or move ends it
    kBehindDialog,  // below the windows, the setup dialog among them; input is the dialog's
  };

  // Connects and shows the surfaces. Throws Exception when the compositor cannot be reached
  // or offers neither the layer shell nor xdg-shell.
  WaylandSaver(Application& application, const Settings& settings, Mode mode);
  ~WaylandSaver() override;

  // Whether the surfaces are layer-shell surfaces (else full-screen toplevels).
  bool LayerShell() const { return layerShell_ != nullptr; }

  struct Output;  // one output, its surface and its swarm

  // What the Wayland listeners call; not for the program's own use.
  void Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void GlobalGone(std::uint32_t name);
  void Seat(std::uint32_t capabilities);
  void Keymap(int fd, std::uint32_t size);
  void Key(std::uint32_t key, std::uint32_t state);
  void Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  void PointerAt(wl_surface* surface, double x, double y, std::uint32_t enterSerial);
  void PointerMoved(double x, double y);
  void Button(std::uint32_t button, std::uint32_t state);
  void End();
  wl_compositor* Compositor() const { return compositor_; }
  wl_shm* Shm() const { return shm_; }
  zwlr_layer_shell_v1* Layers() const { return layerShell_; }
  xdg_wm_base* Toplevels() const { return wmBase_; }
  wp_viewporter* Viewporter() const { return viewporter_; }
  wp_fractional_scale_manager_v1* FractionalScales() const { return fractionalScales_; }
  Mode GetMode() const { return mode_; }
  const Settings& GetSettings() const { return settings_; }
  void Flush();
  // Shows the error box for a failure inside a Wayland event, once the event loop has it.
  void ReportLater(const std::string& message);

 private:
  void Dispatch();
  void Tick();
  [[noreturn]] void Lost();

  Application& application_;
  const Settings& settings_;
  const Mode mode_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;                         // with the next, for fractional
  wp_fractional_scale_manager_v1* fractionalScales_ = nullptr;  // scales where offered
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keyState_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::uint64_t outputsMade_ = 0;
  Output* pointerOutput_ = nullptr;
  bool hasOrigin_ = false;  // the pointer's first position, in the desktop's coordinates
  double originX_ = 0;
  double originY_ = 0;
  bool leftPressed_ = false;
  bool ended_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer timer_;
};

}  // namespace mxq
