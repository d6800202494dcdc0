// The saver's own connection to the Wayland compositor: the display, the globals it binds from
// the registry, reading and writing, and the one way a lost connection ends the run. Outputs and
// the seat are the saver's: they are handed on as they are bound, so that their first events
// find the saver's listeners.
#pragma once

#include <cstdint>
#include <functional>

struct wl_callback;
struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_subcompositor;
struct wl_shm;
struct wl_seat;
struct wl_output;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;

namespace mxq {

struct WaylandGlobals {
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;  // with the viewporter, for a black screen with
                                              // its ink in a small buffer
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;  // the first one
  xdg_wm_base* wmBase = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  wp_viewporter* viewporter = nullptr;                         // with the next, for fractional
  wp_fractional_scale_manager_v1* fractionalScales = nullptr;  // scales where offered
};

// Reads what the compositor has sent on the display, without waiting, and handles it. If the
// connection is lost: one line and exit code 1.
void ReadWithoutWaiting(wl_display* display);

class WaylandConnection {
 public:
  struct Hooks {
    std::function<void(std::uint32_t name, wl_output* output)> outputAdded;  // bound at version 3
    std::function<void(wl_seat* seat)> seatAdded;                            // the first seat, version 3
    std::function<void(std::uint32_t name)> globalGone;
  };

  // Connects and asks for the globals, which the first round trip binds. Throws Exception when
  // the compositor cannot be reached.
  explicit WaylandConnection(Hooks hooks);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  const WaylandGlobals& Globals() const { return globals_; }
  int Fd() const;

  // Waits for the compositor's answer to everything sent so far, events handled.
  void Roundtrip();
  // Reads what the compositor has sent, without waiting, and handles it.
  void ReadAvailable();
  // Sends what is queued, without waiting.
  void Flush();
  // A callback that is done once the compositor has handled everything sent before it.
  wl_callback* Sync();

  // What the registry's listener calls; not for the program's own use.
  void Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void Gone(std::uint32_t name) { hooks_.globalGone(name); }

 private:
  // The compositor is gone: one line and exit code 1.
  [[noreturn]] static void Lost();

  Hooks hooks_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  WaylandGlobals globals_;
};

}  // namespace mxq
