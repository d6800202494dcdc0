// The Wayland connection: the registry's globals, dispatch, and losing the compositor.
#include "wayland/connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "core/errors.h"
#include "fractional-scale-v1-client-protocol.h"
#include "system/messages.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace mxq {

namespace {

// Binds the compositor's globals as the registry announces them and moves requests and events over
// the display's socket. The constructor only queues the registry request; the announcements reach
// Global and Gone through these listeners once Roundtrip or ReadAvailable dispatches events, so
// Globals() stays empty until then. The same dispatch runs the hooks, on the caller's stack. A
// failed read, write or dispatch ends in LostTheCompositor.
const wl_registry_listener kRegistry = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
      static_cast<WaylandConnection*>(data)->Global(registry, name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) { static_cast<WaylandConnection*>(data)->Gone(name); }};

// The compositor pings to learn whether the client still responds; the pong must carry the ping's
// serial and leaves with the next flush.
const xdg_wm_base_listener kWmBase = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

}  // namespace

WaylandConnection::WaylandConnection(Hooks hooks) : hooks_(std::move(hooks)) {
  display_ = wl_display_connect(nullptr);
  // Thrown before the object is complete, so the destructor never runs with a null display.
  if (display_ == nullptr) throw Exception("cannot reach the Wayland compositor");
  registry_ = wl_display_get_registry(display_);
  // The listener keeps this address, so the object must stay where it is; its copying is deleted.
  wl_registry_add_listener(registry_, &kRegistry, this);
}

// The proxies go while the display still exists, and the flush sends their last requests before
// the socket closes.
WaylandConnection::~WaylandConnection() {
  if (globals_.seat != nullptr) wl_seat_destroy(globals_.seat);
  if (globals_.layerShell != nullptr) zwlr_layer_shell_v1_destroy(globals_.layerShell);
  if (globals_.fractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(globals_.fractionalScales);
  if (globals_.viewporter != nullptr) wp_viewporter_destroy(globals_.viewporter);
  if (globals_.wmBase != nullptr) xdg_wm_base_destroy(globals_.wmBase);
  if (globals_.shm != nullptr) wl_shm_destroy(globals_.shm);
  if (globals_.subcompositor != nullptr) wl_subcompositor_destroy(globals_.subcompositor);
  if (globals_.compositor != nullptr) wl_compositor_destroy(globals_.compositor);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

int WaylandConnection::Fd() const { return wl_display_get_fd(display_); }

void WaylandConnection::Global(wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
  const std::string_view kind = interface;
  const auto bind = [&](const wl_interface* type, std::uint32_t highest) {
    // The lower of both versions: a compositor offering 6 where 4 is the highest here gets 4, one
    // offering 2 gets 2. Binding above the offer is a protocol error.
    return wl_registry_bind(registry, name, type, std::min(version, highest));
  };
  if (kind == wl_compositor_interface.name) {
    // Version 4 brings wl_surface_damage_buffer, which the pictures use.
    globals_.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (kind == wl_subcompositor_interface.name) {
    globals_.subcompositor = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
  } else if (kind == wl_shm_interface.name) {
    globals_.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (kind == zwlr_layer_shell_v1_interface.name) {
    globals_.layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 3));
  } else if (kind == wp_viewporter_interface.name) {
    globals_.viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (kind == wp_fractional_scale_manager_v1_interface.name) {
    globals_.fractionalScales =
        static_cast<wp_fractional_scale_manager_v1*>(bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (kind == xdg_wm_base_interface.name) {
    globals_.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    // Added at once, so that no ping is dispatched without a listener.
    xdg_wm_base_add_listener(globals_.wmBase, &kWmBase, this);
  } else if (kind == wl_seat_interface.name && globals_.seat == nullptr) {
    // A further seat fails the null check above and is left unbound.
    globals_.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 3));
    hooks_.seatAdded(globals_.seat);
  } else if (kind == wl_output_interface.name) {
    // Not kept here: the hook receives the output with its registry name, the only key that Gone
    // later passes on.
    hooks_.outputAdded(name, static_cast<wl_output*>(bind(&wl_output_interface, 3)));
  }
}

void WaylandConnection::Roundtrip() {
  if (wl_display_roundtrip(display_) < 0) Lost();
}

void ReadWithoutWaiting(wl_display* display) {
  // Preparing fails while events are still queued, so these are dispatched until the queue is
  // empty.
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) LostTheCompositor();
  }
  // EAGAIN means the socket is full: the rest stays queued for a later flush.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) LostTheCompositor();
  pollfd readable{wl_display_get_fd(display), POLLIN, 0};
  if (::poll(&readable, 1, 0) > 0) {
    if (wl_display_read_events(display) < 0) LostTheCompositor();
  } else {
    // A prepared read must be either carried out or cancelled; this also covers a failed poll.
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) LostTheCompositor();
}

void WaylandConnection::ReadAvailable() { ReadWithoutWaiting(display_); }

void WaylandConnection::Flush() {
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) Lost();
}

// The caller owns the callback, and the request is only queued until a flush.
wl_callback* WaylandConnection::Sync() { return wl_display_sync(display_); }

void WaylandConnection::Lost() { LostTheCompositor(); }

}  // namespace mxq
