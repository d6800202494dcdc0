// A Wayland output's surface and its picture.
#include "wayland/output.h"

#include <wayland-client.h>

#include <cmath>
#include <exception>

#include "wayland/frames_picture.h"
#include "wayland/ink_picture.h"

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace mxq {

namespace {

// Frames that may go without a frame callback before an output's swarm rests.
constexpr int kRestAfterTicks = 10;

WaylandOutput& Of(void* data) { return *static_cast<WaylandOutput*>(data); }

const wl_output_listener kOutput = {
    [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t, const char*,
       const char*, std::int32_t) { Of(data).Placed(x, y); },
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
      if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) Of(data).Mode(width, height);
    },
    [](void* data, wl_output*) { Of(data).Described(); },  // done: described, or changed
    [](void* data, wl_output*, std::int32_t factor) { Of(data).Scale(factor); },
    [](void*, wl_output*, const char*) {},   // name, from version 4 on
    [](void*, wl_output*, const char*) {}};  // description, from version 4 on

const wl_callback_listener kFrame = {[](void* data, wl_callback*, std::uint32_t) { Of(data).FrameDone(); }};

const wp_fractional_scale_v1_listener kFractionalScale = {
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) { Of(data).FractionalScale(scale); }};

const zwlr_layer_surface_v1_listener kLayerSurface = {
    [](void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
      zwlr_layer_surface_v1_ack_configure(surface, serial);
      Of(data).Configure(static_cast<int>(width), static_cast<int>(height));
    },
    [](void* data, zwlr_layer_surface_v1*) { Of(data).Closed(); }};

const xdg_surface_listener kXdgSurface = {[](void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  Of(data).Configure(0, 0);
}};

const xdg_toplevel_listener kToplevel = {
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
      Of(data).ToplevelSize(width, height);
    },
    [](void* data, xdg_toplevel*) { Of(data).Closed(); },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},  // bounds, from version 4 on
    [](void*, xdg_toplevel*, wl_array*) {}};                  // capabilities, from version 5 on

}  // namespace

WaylandOutput::WaylandOutput(Owner owner, std::uint32_t name, wl_output* output, std::uint64_t stream)
    : owner_(std::move(owner)), name_(name), output_(output), stream_(stream) {
  wl_output_add_listener(output_, &kOutput, this);
}

WaylandOutput::~WaylandOutput() {
  if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
  picture_.reset();
  if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
  if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
  if (layer_ != nullptr) zwlr_layer_surface_v1_destroy(layer_);
  if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
  if (xdgSurface_ != nullptr) xdg_surface_destroy(xdgSurface_);
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  wl_output_destroy(output_);
}

int DesktopPixel(int origin, double position, int logicalSize, int pixels, int scale) {
  const double perLogical = logicalSize > 0 ? static_cast<double>(pixels) / logicalSize : scale;
  return static_cast<int>(std::floor((origin + position) * perLogical));
}

int WaylandOutput::DesktopX(double x) const {
  return DesktopPixel(x_, x, width_, picture_ != nullptr ? picture_->Width() : 0, scale_);
}

int WaylandOutput::DesktopY(double y) const {
  return DesktopPixel(y_, y, height_, picture_ != nullptr ? picture_->Height() : 0, scale_);
}

void WaylandOutput::Described() {
  if (surface_ == nullptr) {
    MakeSurface();
  } else {
    resizeDue_ = true;
  }
  // Described anew: the compositor changed something of its outputs (a place, which the
  // geometry's numbers may not show, a scale, a mode), and may have moved the pointer with it.
  if (told_) owner_.moved();
  TellIfMoved();
}

void WaylandOutput::FractionalScale(std::uint32_t scale) {
  fractionalScale_ = scale;
  resizeDue_ = true;
  TellIfMoved();
}

void WaylandOutput::TellIfMoved() {
  const Layout now{x_, y_, width_, height_, scale_, fractionalScale_};
  if (told_ == now) return;
  const bool before = told_.has_value();
  told_ = now;
  if (before) owner_.moved();
}

void WaylandOutput::ToplevelSize(int width, int height) {
  // No size given: the output's, as full screen is.
  width_ = width > 0 ? width : modeWidth_ / scale_;
  height_ = height > 0 ? height : modeHeight_ / scale_;
}

void WaylandOutput::MakeSurface() {
  const WaylandGlobals& globals = owner_.connection.Globals();
  surface_ = wl_compositor_create_surface(globals.compositor);
  if (globals.viewporter != nullptr) viewport_ = wp_viewporter_get_viewport(globals.viewporter, surface_);
  if (viewport_ != nullptr && globals.fractionalScales != nullptr) {
    fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(globals.fractionalScales, surface_);
    wp_fractional_scale_v1_add_listener(fractional_, &kFractionalScale, this);
  }
  if (globals.layerShell != nullptr) {
    const bool above = owner_.place == SaverPlace::kAboveAll;
    layer_ = zwlr_layer_shell_v1_get_layer_surface(
        globals.layerShell, surface_, output_,
        above ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, "mxq");
    zwlr_layer_surface_v1_add_listener(layer_, &kLayerSurface, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);  // over panels too
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_,
                                                     above ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                                           : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  } else {
    xdgSurface_ = xdg_wm_base_get_xdg_surface(globals.wmBase, surface_);
    xdg_surface_add_listener(xdgSurface_, &kXdgSurface, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevel, this);
    xdg_toplevel_set_title(toplevel_, "Patterns");
    xdg_toplevel_set_app_id(toplevel_, "org.mxq.mxq");
    xdg_toplevel_set_fullscreen(toplevel_, output_);
  }
  wl_surface_commit(surface_);  // the first commit, without a buffer: asks for a configure
  owner_.connection.Flush();
}

void WaylandOutput::Configure(int logicalWidth, int logicalHeight) {
  if (logicalWidth > 0 && logicalHeight > 0) {  // a toplevel's size came with its own event
    width_ = logicalWidth;
    height_ = logicalHeight;
  }
  resizeDue_ |= width_ > 0 && height_ > 0;
  TellIfMoved();
  askedDue_ = true;
}

void WaylandOutput::Settle() {
  if (resizeDue_) {
    resizeDue_ = false;
    RemakeOrFail();
  }
  if (askedDue_) {
    askedDue_ = false;
    owner_.asked();
  }
}

void WaylandOutput::RemakeOrFail() {
  try {
    Remake();
  } catch (const std::exception& error) {
    if (picture_ != nullptr) picture_->Release();
    owner_.failed(error.what());
  }
}

void WaylandOutput::Remake() {
  if (width_ <= 0 || height_ <= 0) return;
  const WaylandGlobals& globals = owner_.connection.Globals();
  // The physical pixels: by the fractional scale where one is given, else the integer one. A
  // fractional scale of a whole number (KWin gives 1.0 so) is that integer scale.
  const bool fractional = viewport_ != nullptr && fractionalScale_ != 0;
  const bool byViewport = fractional && fractionalScale_ % 120 != 0;
  const int scale = fractional && !byViewport ? static_cast<int>(fractionalScale_ / 120) : scale_;
  const int pixelsWide = byViewport ? static_cast<int>((width_ * fractionalScale_ + 60) / 120) : width_ * scale;
  const int pixelsHigh = byViewport ? static_cast<int>((height_ * fractionalScale_ + 60) / 120) : height_ * scale;
  // Black with ink where every tick wipes and the ink's buffer can lie one to one on the pixels.
  const bool ink = !byViewport && viewport_ != nullptr && globals.subcompositor != nullptr &&
                   owner_.place == SaverPlace::kAboveAll && owner_.settings.BugTrails == 0 && !outgrown_;
  // How the picture is laid on the surface: a change of scale may keep the number of pixels
  // (1920x1080 at scale 3, then 1) and must still reach the surface. The small black buffer is
  // stretched by the viewport, as fractionally scaled frames are.
  const bool stretched = byViewport || ink;
  const Placing placing{stretched ? 1 : scale, stretched ? width_ : 0, stretched ? height_ : 0, ink};
  const bool sameSize = picture_ != nullptr && picture_->HasPixels() && picture_->Width() == pixelsWide &&
                        picture_->Height() == pixelsHigh;
  if (sameSize && placing == placing_) return;
  if (placing.bufferScale != placing_.bufferScale) wl_surface_set_buffer_scale(surface_, placing.bufferScale);
  if (stretched) {
    wp_viewport_set_destination(viewport_, width_, height_);
  } else if (viewport_ != nullptr && placing_.width != 0) {
    wp_viewport_set_destination(viewport_, -1, -1);  // no longer by the viewport
  }
  const bool sameKind = placing.ink == placing_.ink;
  placing_ = placing;
  if (sameSize && sameKind) {  // the same picture, shown whole at the new scale
    picture_->Rescale(scale);
    Present();
    return;
  }
  if (picture_ == nullptr || !sameKind) {
    picture_.reset();
    if (ink) {
      picture_ = std::make_unique<InkPicture>(globals, surface_, owner_.settings, StreamSeeds(stream_));
    } else {
      picture_ = std::make_unique<FramesPicture>(globals.shm, owner_.settings, StreamSeeds(stream_));
    }
  }
  picture_->Make(pixelsWide, pixelsHigh, scale, owner_.place == SaverPlace::kAboveAll);
  Present();
}

void WaylandOutput::Tick() {
  if (picture_ == nullptr || !picture_->HasPixels()) return;
  if (frameCallback_ != nullptr && ++waitingTicks_ > kRestAfterTicks) return;  // nobody looks: rest
  if (!picture_->Tick()) return;  // every buffer is the compositor's for now: this tick rests
  Present();
  if (!picture_->Outgrown()) return;
  // Whole frames from now on, with a scene anew: the ink has spread over much of the picture.
  outgrown_ = true;
  RemakeOrFail();
}

bool WaylandOutput::WantsTicks() const {
  if (picture_ == nullptr || !picture_->HasPixels()) return false;
  return frameCallback_ == nullptr || waitingTicks_ <= kRestAfterTicks;
}

void WaylandOutput::FrameDone() {
  wl_callback_destroy(frameCallback_);
  frameCallback_ = nullptr;
  waitingTicks_ = 0;
}

void WaylandOutput::Present() {
  if (frameCallback_ != nullptr) return;
  try {
    if (!picture_->Show(surface_)) return;
  } catch (const std::exception& error) {
    picture_->Release();
    owner_.failed(error.what());
    return;
  }
  frameCallback_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frameCallback_, &kFrame, this);
  wl_surface_commit(surface_);
  owner_.connection.Flush();
}

}  // namespace mxq
