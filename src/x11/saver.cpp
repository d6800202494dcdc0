// The X11 saver: its connection, its loop, its surfaces and what they show (its own windows, their
// monitors and input: own_windows.cpp).
#include "x11/saver.h"

#include <xcb/randr.h>
#include <xcb/screensaver.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "system/messages.h"
#include "x11/xcb_xkb.h"

namespace mxq {

X11Saver::X11Saver(const Settings& settings, X11Host host, std::uint32_t daemonWindow, SaverHooks hooks,
                   xcb_connection_t* connection)
    : settings_(settings),
      rules_(RulesOf(host)),
      hooks_(std::move(hooks)),
      xcb_(connection != nullptr ? connection : xcb_connect(nullptr, nullptr)) {
  try {
    if (xcb_connection_has_error(xcb_) != 0) throw Exception("cannot open the display");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;
    parent_ = root_;
    if (!rules_.ownWindows) {
      OpenHost(daemonWindow != 0 ? daemonWindow : root_);
    } else {
      OpenOwn();
    }
    ReadAvailable();  // what came with the answers so far: the connection shows nothing of it
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    surfaces_.clear();
    xcb_disconnect(xcb_);
    throw;
  }
}

X11Saver::~X11Saver() {
  surfaces_.clear();
  painter_.reset();
  xcb_disconnect(xcb_);  // the grabs and the windows go with it
}

void X11Saver::OpenHost(std::uint32_t window) {
  std::string why;
  const std::optional<PixelFormat> format = WindowPixelFormat(xcb_, window, why);
  if (!format) throw Exception(why);
  format_ = *format;
  const auto attributesAsked = xcb_get_window_attributes(xcb_, window);
  const auto geometryAsked = xcb_get_geometry(xcb_, window);
  const Reply<xcb_get_window_attributes_reply_t> attributes{
      xcb_get_window_attributes_reply(xcb_, attributesAsked, nullptr)};
  const Reply<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(xcb_, geometryAsked, nullptr)};
  const bool there = attributes && geometry;
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  const Rect area{0, 0, geometry ? geometry->width : 0, geometry ? geometry->height : 0};
  if (!there) throw Exception("there is no " + WindowName(window));

  Surface& surface = *surfaces_.emplace_back(std::make_unique<Surface>(settings_, scenesMade_++, format_.Black()));
  surface.window = window;
  surface.area = area;
  surface.visible = viewable;
  // Our own selection on the host window: its size, its exposures, whether it can be seen, and
  // its end. The daemon's selections stay as they are.
  const std::uint32_t mask =
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  xcb_change_window_attributes(xcb_, window, XCB_CW_EVENT_MASK, &mask);
  painter_.emplace(xcb_, window, format_);
  surface.toldNoPicture = true;  // at the start, the exception says it
  Remake(surface, area.right, area.bottom);
  if (!surface.Draws()) {
    throw Exception(WindowName(window) + " cannot be drawn in: no picture of " + std::to_string(area.right) + "x" +
                    std::to_string(area.bottom));
  }
}

bool X11Saver::WantsTicks() const {
  // Drawing, waiting for the grabs, or a raise due.
  return !Ended() && (WaitsForGrabs() || std::any_of(surfaces_.begin(), surfaces_.end(), [](const auto& s) {
                        return (s->visible && s->Draws()) || s->raiseDue;
                      }));
}

void X11Saver::ReadAvailable() {
  // Batch after batch, until one finds nothing: acting asks the server, and its answers may
  // bring events that the connection then no longer shows.
  for (;;) {
    Batch batch;
    while (const Reply<xcb_generic_event_t> event{xcb_poll_for_event(xcb_)}) {
      batch.any = true;
      Take(*event, batch);
    }
    if (xcb_connection_has_error(xcb_) != 0) LostTheDisplay();
    ended_ |= batch.gone;
    if (!batch.any || Ended()) break;
    Act(batch);
  }
  if (xcb_flush(xcb_) <= 0) LostTheDisplay();
}

void X11Saver::Tick() {
  // Asked first: reading the reply may read events too, which the next lines take.
  const bool frameDone = painter_->FrameDone();
  ReadAvailable();
  if (Ended()) return;
  TakeGrabsAndShow();  // another program's grab (an open menu) may have gone
  // A raise war costs the server a repaint of the whole screen for each raise on either side:
  // a window that covers the saver is answered on the next tick, but no sooner than
  // kRaiseTicks after the last answer.
  if (ticksSinceRaise_ < kRaiseTicks) ++ticksSinceRaise_;
  bool drew = false;
  for (const auto& surface : surfaces_) {
    if (surface->raiseDue && ticksSinceRaise_ >= kRaiseTicks && RaiseIfCovered(*surface)) ticksSinceRaise_ = 0;
    if (!surface->visible || !surface->Draws()) continue;
    if (!frameDone) continue;  // the server is behind: this tick rests
    surface->scene.Tick();
    if (surface->wholeDue) {
      painter_->ShowTwoColours(surface->window, surface->scene.GetPicture());
      surface->wholeDue = false;
    } else {
      painter_->Show(surface->window, surface->scene.GetPicture());
    }
    drew = true;
  }
  if (drew) painter_->EndFrame();
  if (xcb_flush(xcb_) <= 0) LostTheDisplay();
}

X11Saver::Surface* X11Saver::Find(xcb_window_t window) {
  const auto at = std::find_if(surfaces_.begin(), surfaces_.end(), [&](const auto& s) { return s->window == window; });
  return at != surfaces_.end() ? at->get() : nullptr;
}

void X11Saver::Take(const xcb_generic_event_t& event, Batch& batch) {
  const int type = event.response_type & 0x7F;
  if (TakeExtension(event, type, batch)) return;
  if (rules_.input && TakeInput(event, type, batch)) return;
  switch (type) {
    case XCB_FOCUS_OUT: {
      // A grab of ours ended (the server's grab-breaking keys): taken again on the next tick.
      const auto& focus = reinterpret_cast<const xcb_focus_out_event_t&>(event);
      if (focus.event == root_ && focus.mode == XCB_NOTIFY_MODE_UNGRAB) grabbed_ = false;
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (rules_.ownWindows) {
        batch.monitorsChanged |= configure.window == root_;
      } else if (Find(configure.window) != nullptr) {
        batch.hostSize = {configure.width, configure.height};
      }
      break;
    }
    case XCB_EXPOSE:
      if (Surface* surface = Find(reinterpret_cast<const xcb_expose_event_t&>(event).window)) {
        surface->exposurePending = true;
      }
      break;
    case XCB_UNMAP_NOTIFY:
      if (Surface* surface = Find(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window)) {
        surface->visible = false;
        // Minimised with the dialog, as some window managers do to its owner: straight back.
        if (rules_.managed) xcb_map_window(xcb_, surface->window);
      }
      break;
    case XCB_MAP_NOTIFY:
      if (Surface* surface = Find(reinterpret_cast<const xcb_map_notify_event_t&>(event).window);
          surface != nullptr && rules_.redrawWhenShown) {
        surface->exposurePending |= !surface->visible;
        surface->visible = true;
      }
      break;
    case XCB_VISIBILITY_NOTIFY: {
      const auto& visibility = reinterpret_cast<const xcb_visibility_notify_event_t&>(event);
      if (Surface* surface = Find(visibility.window)) Visibility(*surface, visibility.state);
      break;
    }
    case XCB_CLIENT_MESSAGE:
      ClientMessage(reinterpret_cast<const xcb_client_message_event_t&>(event), batch);
      break;
    case XCB_DESTROY_NOTIFY:
      batch.gone |=
          !rules_.ownWindows && Find(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window) != nullptr;
      break;
    default:
      break;  // errors of requests on a window that went, and events of no concern
  }
}

bool X11Saver::TakeExtension(const xcb_generic_event_t& event, int type, Batch& batch) {
  if (randrEvents_ != 0 &&
      (type == randrEvents_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEvents_ + XCB_RANDR_NOTIFY)) {
    batch.monitorsChanged = true;
    return true;
  }
  if (serverSaverEvents_ != 0 && type == serverSaverEvents_ + XCB_SCREENSAVER_NOTIFY) {
    batch.gone |= reinterpret_cast<const xcb_screensaver_notify_event_t&>(event).state == XCB_SCREENSAVER_STATE_ON;
    return true;
  }
  if (xkbEvents_ != 0 && type == xkbEvents_) {
    // A new keymap, read at once: the keys that follow in this batch were typed with it.
    const std::uint8_t xkbType = (&event.response_type)[1];
    if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) ReadKeymap();
    return true;
  }
  return false;
}

bool X11Saver::TakeInput(const xcb_generic_event_t& event, int type, Batch& batch) {
  switch (type) {
    case XCB_KEY_PRESS:
      Key(reinterpret_cast<const xcb_key_press_event_t&>(event));
      return true;
    case XCB_BUTTON_PRESS:
      if (reinterpret_cast<const xcb_button_press_event_t&>(event).detail == 1) ending_.LeftPressed();
      return true;
    case XCB_BUTTON_RELEASE: {
      const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
      if (release.detail != 1) return true;
      const bool inside = std::any_of(surfaces_.begin(), surfaces_.end(), [&](const auto& s) {
        return release.root_x >= s->area.left && release.root_x < s->area.right && release.root_y >= s->area.top &&
               release.root_y < s->area.bottom;
      });
      ending_.LeftReleased(inside);
      return true;
    }
    case XCB_MOTION_NOTIFY: {
      const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
      batch.pointer.emplace_back(motion.root_x, motion.root_y);  // the desktop's pixels
      return true;
    }
    default:
      return false;
  }
}

void X11Saver::Act(const Batch& batch) {
  // After a change of monitors the pointer's last position is its origin anew: the server may have
  // moved it off a monitor that went.
  if (batch.monitorsChanged) ending_.Rebase();
  const std::size_t counted =
      batch.monitorsChanged ? std::min<std::size_t>(batch.pointer.size(), 1) : batch.pointer.size();
  for (auto at = batch.pointer.end() - static_cast<std::ptrdiff_t>(counted); at != batch.pointer.end(); ++at) {
    ending_.PointerAt(at->first, at->second);
  }
  if (Ended()) return;
  if (batch.monitorsChanged) Cover();
  for (const auto& surface : surfaces_) {
    const InkMask& mask = surface->scene.GetPicture();
    if (batch.hostSize && (batch.hostSize->first != mask.Width() || batch.hostSize->second != mask.Height())) {
      surface->area = {0, 0, batch.hostSize->first, batch.hostSize->second};
      Remake(*surface, batch.hostSize->first, batch.hostSize->second);  // shows the new scene
      surface->exposurePending = false;
    }
    if (!surface->exposurePending) continue;
    surface->exposurePending = false;
    if (surface == surfaces_.front()) hooks_.Painted();
    if (surface->Draws()) Repaint(*surface);
  }
}

void X11Saver::Repaint(Surface& surface) {
  InkMask& mask = surface.scene.GetPicture();
  switch (rules_.exposed) {
    case ExposedDraw::kRestart:  // the rest is wiped
      surface.scene.Restart();
      painter_->Show(surface.window, mask);
      break;
    case ExposedDraw::kRestartOnBlack: {
      surface.scene.Restart();
      mask.ClearPainted();
      const Rect whole = mask.Bounds();
      painter_->Fill(surface.window, {&whole, 1}, kBlack);
      break;
    }
    case ExposedDraw::kWholeAtNextTick:
      surface.wholeDue = true;
      break;
  }
}

void X11Saver::ClientMessage(const xcb_client_message_event_t& message, Batch& batch) {
  // A window manager's close, the one way to end the run behind the dialog but the dialog's.
  batch.gone |= rules_.managed && atoms_.wmProtocols != XCB_ATOM_NONE && message.type == atoms_.wmProtocols &&
                message.format == 32 && message.data.data32[0] == atoms_.wmDeleteWindow &&
                Find(message.window) != nullptr;
}

void X11Saver::Remake(Surface& surface, int width, int height) {
  InkMask& mask = surface.scene.GetPicture();
  if (rules_.newScene == NewScene::kServerBlack && mask.HasPixels() && mask.Width() == width &&
      mask.Height() == height) {
    // Moved at its size: what it shows moved with it, and the new scene wipes what was drawn.
    surface.scene.Restart();
    painter_->Show(surface.window, mask);
    return;
  }
  surface.scene.Release();
  try {
    // White behind the dialog (the dialog has the rest of the paint): shown by the first tick,
    // which wipes it black unless trails are on.
    switch (rules_.newScene) {
      case NewScene::kWhite:
        surface.scene.Make(width, height);
        break;
      case NewScene::kServerBlack:
        surface.scene.Reset(width, height);
        mask.ClearPainted();
        break;
      case NewScene::kBlackFill:
        surface.scene.Reset(width, height);
        painter_->Show(surface.window, mask);
        break;
    }
    surface.toldNoPicture = false;
  } catch (const Exception&) {
    surface.scene.Release();
    // Said once, for the log; it draws again should the window come back to a size that can
    // be had.
    if (!surface.toldNoPicture) {
      hooks_.Fail(WindowName(surface.window) + " cannot be drawn in at " + std::to_string(width) + "x" +
                  std::to_string(height) + ": no picture of that size");
    }
    surface.toldNoPicture = true;
  }
}

}  // namespace mxq
