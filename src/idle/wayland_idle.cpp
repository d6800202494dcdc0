// The compositor's idle notification, by whichever protocol it offers.
#include "idle/wayland_idle.h"

#include <wayland-client.h>

#include <string_view>

#include "core/errors.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "system/messages.h"
#include "wayland/connection.h"

namespace mxq {

namespace {

// Connects to the compositor, binds a seat and the idle protocols that the registry announces, and
// asks one of them to report when the seat has had no input for the threshold. The listener tables
// get the object as their data pointer and lead through Of to its public methods: Global stores
// what was bound, Idled and Resumed set the flags. After construction, Crossed reads the
// connection and hands out what the callbacks noted, while IdleNow gives the flag as last set.
WaylandIdle& Of(void* data) { return *static_cast<WaylandIdle*>(data); }

const wl_registry_listener kRegistry = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
      Of(data).Global(registry, name, interface, version);
    },
    [](void*, wl_registry*, std::uint32_t) {}};

const ext_idle_notification_v1_listener kNotification = {
    [](void* data, ext_idle_notification_v1*) { Of(data).Idled(); },
    [](void* data, ext_idle_notification_v1*) { Of(data).Resumed(); }};

const org_kde_kwin_idle_timeout_listener kKdeTimeout = {
    [](void* data, org_kde_kwin_idle_timeout*) { Of(data).Idled(); },
    [](void* data, org_kde_kwin_idle_timeout*) { Of(data).Resumed(); }};

}  // namespace

WaylandIdle::WaylandIdle(std::chrono::seconds threshold) {
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) throw Exception("cannot reach the Wayland compositor");  // checked before: rare
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistry, this);
  // The registry's announcements arrive during this round trip, so the seat and both protocol
  // pointers are settled before the choice below; without it all three would still be null.
  if (wl_display_roundtrip(display_) < 0) LostTheCompositor();
  // Both protocols take milliseconds: 300 seconds become 300000.
  const auto milliseconds = static_cast<std::uint32_t>(std::chrono::milliseconds(threshold).count());
  if (seat_ != nullptr && notifier_ != nullptr) {
    notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, milliseconds, seat_);
    ext_idle_notification_v1_add_listener(notification_, &kNotification, this);
    if (kdeIdle_ != nullptr) org_kde_kwin_idle_destroy(kdeIdle_);  // offered too, and not needed
    // Nulled so that Release does not destroy it a second time.
    kdeIdle_ = nullptr;
  } else if (seat_ != nullptr && kdeIdle_ != nullptr) {
    kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, milliseconds);
    org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &kKdeTimeout, this);
  } else {
    Release();  // no destructor runs for a constructor that throws
    throw Exception(
        "the Wayland compositor tells no idle time (ext_idle_notifier_v1, org_kde_kwin_idle, or "
        "org.gnome.Mutter.IdleMonitor on the session bus)");
  }
  // Requests are only buffered until flushed; unsent, the compositor would never start counting
  // while the caller waits on Fd.
  if (wl_display_flush(display_) < 0) LostTheCompositor();
}

WaylandIdle::~WaylandIdle() { Release(); }

// Works on a half-built object too, since each pointer is checked, and a second call finds only
// nulls.
void WaylandIdle::Release() {
  if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
  if (kdeTimeout_ != nullptr) org_kde_kwin_idle_timeout_release(kdeTimeout_);
  if (notifier_ != nullptr) ext_idle_notifier_v1_destroy(notifier_);
  if (kdeIdle_ != nullptr) org_kde_kwin_idle_destroy(kdeIdle_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (display_ != nullptr) wl_display_disconnect(display_);
  notification_ = nullptr, kdeTimeout_ = nullptr, notifier_ = nullptr, kdeIdle_ = nullptr, seat_ = nullptr;
  registry_ = nullptr, display_ = nullptr;
}

int WaylandIdle::Fd() const { return wl_display_get_fd(display_); }

// Globals come in no fixed order, so this only binds, and the constructor chooses afterwards. The
// first seat is kept and later ones ignored. Version 1 is bound whatever is offered.
void WaylandIdle::Global(wl_registry* registry, unsigned name, const char* interface, unsigned version) {
  const std::string_view kind = interface;
  if (kind == wl_seat_interface.name && seat_ == nullptr) {
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (kind == ext_idle_notifier_v1_interface.name) {
    notifier_ =
        static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
  } else if (kind == org_kde_kwin_idle_interface.name) {
    kdeIdle_ = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
  }
  static_cast<void>(version);
}

bool WaylandIdle::Crossed() {
  ReadWithoutWaiting(display_);
  // Resumed leaves crossed_ set, so a crossing is reported even if input has come since; several
  // crossings between two calls count as one.
  const bool crossed = crossed_;
  crossed_ = false;
  return crossed;
}

}  // namespace mxq
