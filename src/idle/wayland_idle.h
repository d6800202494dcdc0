// How long a Wayland desktop has been idle, told by the compositor: ext-idle-notify-v1 where it
// is offered, else KDE's org_kde_kwin_idle (KDE Plasma, sway 1.7). The compositor counts its
// idle inhibitors (a video playing) itself: while one is there, it does not say idle.
#pragma once

#include <chrono>
#include <utility>

#include "idle/idle_source.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace mxq {

class WaylandIdle : public IdleSource {
 public:
  // On the compositor $WAYLAND_DISPLAY names. Throws Exception with a line for the user when it
  // offers neither protocol.
  explicit WaylandIdle(std::chrono::seconds threshold);
  ~WaylandIdle() override;
  WaylandIdle(const WaylandIdle&) = delete;
  WaylandIdle& operator=(const WaylandIdle&) = delete;

  int Fd() const override;
  bool Crossed() override;
  bool IdleNow() override { return idle_; }
  bool CameBack() override { return std::exchange(cameBack_, false); }

  // What the listeners call; not for the program's own use.
  void Global(wl_registry* registry, unsigned name, const char* interface, unsigned version);
  void Idled() {
    idle_ = true;
    crossed_ = true;
  }
  void Resumed() {
    idle_ = false;
    cameBack_ = true;
  }

 private:
  // Lets go of everything, the connection last.
  void Release();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* notifier_ = nullptr;
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle* kdeIdle_ = nullptr;
  org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
  bool idle_ = false;
  bool crossed_ = false;
  bool cameBack_ = false;
};

}  // namespace mxq
