// One Wayland output as the saver covers it: its surface (a layer-shell surface, or a
// full-screen toplevel where there is no layer shell) and its picture (wayland/output_picture.h):
// a scene at the output's size in physical pixels, shown one to one.
//
// Above everything and without trails, the picture is black with the ink in a few small
// subsurfaces, where the compositor offers subsurfaces and viewports and the scale is an integer,
// until the ink spreads over much of the picture (many wide bugs); else whole frames, at the output's buffer scale, or
// with a fractional scale, where the compositor offers it, in physical pixels that a viewport shows at the surface's
// size. What changed is shown with damage for the changed areas only, at most once per frame callback. An output that
// asks for no frames (hidden, powered off) costs nothing: its swarm rests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/settings.h"
#include "system/saver_loop.h"
#include "wayland/connection.h"
#include "wayland/output_picture.h"

struct wl_callback;
struct wl_output;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct zwlr_layer_surface_v1;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace mxq {

class WaylandConnection;

// One coordinate of a pointer position on an output's surface (logical pixels, from the surface's
// corner) in physical pixels of the whole desktop: the output's logical origin plus the position,
// times the output's physical pixels per logical one (its buffer's width over its surface's, so a
// fractional scale counts as it is shown; the integer scale before the surface has a size).
int DesktopPixel(int origin, double position, int logicalSize, int pixels, int scale);

class WaylandOutput {
 public:
  struct Owner {
    WaylandConnection& connection;
    const Settings& settings;
    SaverPlace place;                         // below the windows: no input
    std::function<void()> closed;             // the compositor closed the surface
    std::function<void(const char*)> failed;  // a failure inside an event, for the event loop
    std::function<void()> asked;              // the compositor asked for the surface's picture
    std::function<void()> moved;              // its place, size or scale changed: a desktop pixel
                                              // lies elsewhere now
  };

  WaylandOutput(Owner owner, std::uint32_t name, wl_output* output, std::uint64_t stream);
  ~WaylandOutput();
  WaylandOutput(const WaylandOutput&) = delete;
  WaylandOutput& operator=(const WaylandOutput&) = delete;

  std::uint32_t Name() const { return name_; }
  wl_surface* Surface() const { return surface_; }

  // One tick: the scene steps and what changed is shown, when the compositor has a frame for it.
  // Behind the dialog the scene has no swarm: a paint there ends before the swarm anew, so the
  // picture stays white, wiped black by every tick unless trails are on.
  void Tick();
  // Whether ticks would do anything: false before the surface has pixels and while the
  // compositor asks for no frames (hidden, powered off: the swarm rests until the next frame
  // callback).
  bool WantsTicks() const;

  // A position on the surface, logical pixels, in physical pixels of the whole desktop.
  int DesktopX(double x) const;
  int DesktopY(double y) const;
  // Whether a position on the surface, logical pixels, lies on it.
  bool Inside(double x, double y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // What the last read brought, acted on: the picture at a new size or scale (a failure goes to
  // the owner, and the output shows nothing), then the owner told of a picture asked for. The
  // listeners only note it.
  void Settle();

  // What the listeners call; not for the program's own use.
  void Placed(int x, int y) { x_ = x, y_ = y; }
  void Mode(int width, int height) { modeWidth_ = width, modeHeight_ = height; }
  void Scale(int factor) { scale_ = factor > 0 ? factor : 1; }
  void Described();
  void FractionalScale(std::uint32_t scale);
  void Configure(int logicalWidth, int logicalHeight);
  void ToplevelSize(int width, int height);
  void FrameDone();
  void Closed() { owner_.closed(); }

 private:
  void MakeSurface();
  // The picture anew at the surface's size in physical pixels, black, of the kind that suits
  // the output now. Throws Exception when it cannot be had.
  void Remake();
  // The same, a failure going to the owner (the output then shows nothing).
  void RemakeOrFail();
  // Commits what the picture shows, and asks for the next frame; a failure goes to the owner.
  void Present();
  // Tells the owner when the output's place, size or scale is not what it was last told (a
  // surface configured anew, a fractional scale).
  void TellIfMoved();

  Owner owner_;
  std::uint32_t name_;
  wl_output* output_;
  int x_ = 0;  // the output's place in the desktop, logical pixels
  int y_ = 0;
  int scale_ = 1;
  int modeWidth_ = 0;  // physical pixels
  int modeHeight_ = 0;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  std::uint32_t fractionalScale_ = 0;  // the compositor's preferred scale in 120ths; 0: none given
  // The surface's size, logical pixels.
  int width_ = 0;
  int height_ = 0;
  // How the picture lies on the surface, as last set: the buffer scale, the viewport's
  // destination in logical pixels (0 x 0: none), and whether the picture is black with ink.
  struct Placing {
    int bufferScale = 1;
    int width = 0;
    int height = 0;
    bool ink = false;
    bool operator==(const Placing&) const = default;
  };
  Placing placing_;
  // What a pointer position in desktop pixels depends on, as last told to the owner.
  struct Layout {
    int x = 0, y = 0, width = 0, height = 0, scale = 0;
    std::uint32_t fractionalScale = 0;
    bool operator==(const Layout&) const = default;
  };
  std::optional<Layout> told_;
  std::uint64_t stream_;  // the scene's seeds
  std::unique_ptr<OutputPicture> picture_;
  wl_callback* frameCallback_ = nullptr;
  int waitingTicks_ = 0;
  bool outgrown_ = false;   // the ink spread over much of the picture once: whole frames
  bool resizeDue_ = false;  // noted by a listener, for Settle
  bool askedDue_ = false;
};

}  // namespace mxq
