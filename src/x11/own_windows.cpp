// The X11 saver's own windows: one per monitor, kept covering them, on top, with the keyboard and
// the pointer, whose input goes to the run's Ending.
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/screensaver.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/monitor_cover.h"
#include "system/keyboard.h"
#include "system/messages.h"
#include "x11/idle_counter.h"
#include "x11/saver.h"
#include "x11/stacking.h"
#include "x11/xcb_xkb.h"

namespace mxq {

void X11Saver::OpenOwn() {
  std::string why;
  const std::optional<PixelFormat> format = WindowPixelFormat(xcb_, root_, why);
  if (!format) throw Exception(why);
  format_ = *format;

  if (rules_.input) {  // the pointer over the saver: an empty image
    const xcb_pixmap_t empty = xcb_generate_id(xcb_);
    xcb_create_pixmap(xcb_, 1, empty, root_, 1, 1);
    blank_ = xcb_generate_id(xcb_);
    xcb_create_cursor(xcb_, blank_, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_pixmap(xcb_, empty);
  }
  atoms_ = Atoms(xcb_);
  painter_.emplace(xcb_, root_, format_);

  // Monitors: RandR's (1.5 has them as the user set them up); the root's size changes too.
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(xcb_, &xcb_randr_id);
  if (randr != nullptr && randr->present != 0) {
    const Reply<xcb_randr_query_version_reply_t> version{
        xcb_randr_query_version_reply(xcb_, xcb_randr_query_version(xcb_, 1, 5), nullptr)};
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
      randrEvents_ = randr->first_event;
      xcb_randr_select_input(xcb_, root_,
                             XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
    }
  }
  // The root's size, and the end of a grab of ours (the keyboard's focus leaves the root).
  const std::uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | (rules_.input ? XCB_EVENT_MASK_FOCUS_CHANGE : 0);
  xcb_change_window_attributes(xcb_, root_, XCB_CW_EVENT_MASK, &rootMask);

  mapped_ = !rules_.input;
  if (rules_.input) {
    WatchServerSaver();
    if (ended_) return;  // nothing shown, nothing grabbed
    idleCounter_ = FindIdleCounter(xcb_);
    ending_.Watch();
    TakeGrabsAndShow();  // before the windows: held, each maps as it is made
  }
  Cover();
  if (rules_.input) {
    // The windows show first; the keymap is read before any key is taken (the constructor's
    // reading of what came).
    if (xcb_flush(xcb_) <= 0) LostTheDisplay();
    SetUpKeyboard();
  }
}

void X11Saver::WatchServerSaver() {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(xcb_, &xcb_screensaver_id);
  if (extension == nullptr || extension->present == 0) return;
  serverSaverEvents_ = extension->first_event;
  xcb_screensaver_select_input(xcb_, root_, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
  // On already (its time and ours alike): the locker that it calls is on its way.
  const Reply<xcb_screensaver_query_info_reply_t> info{
      xcb_screensaver_query_info_reply(xcb_, xcb_screensaver_query_info(xcb_, root_), nullptr)};
  ended_ |= info && info->state == XCB_SCREENSAVER_STATE_ON;
}

void X11Saver::SetUpKeyboard() {
  std::uint16_t major = 0, minor = 0;
  std::uint8_t error = 0;
  if (xkb_x11_setup_xkb_extension(xcb_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &xkbEvents_, &error) == 0) {
    xkbEvents_ = 0;
    return;  // every key that is pressed then ends the saver
  }
  keyboardDevice_ = xkb_x11_get_core_keyboard_device_id(xcb_);
  if (keyboardDevice_ < 0 || keys_.Context() == nullptr) return;
  // Told of every new keymap: another layout (setxkbmap), a spare keycode bound to a symbol that
  // the layout lacks (xdotool, an on-screen keyboard, a VNC server), another keyboard.
  constexpr std::uint16_t kEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  constexpr std::uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                      XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                      XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                      XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  constexpr std::uint16_t kNewKeyboard =
      XCB_XKB_NKN_DETAIL_KEYCODES | XCB_XKB_NKN_DETAIL_GEOMETRY | XCB_XKB_NKN_DETAIL_DEVICE_ID;
  xcb_xkb_select_events_details_t details{};
  details.affectNewKeyboard = kNewKeyboard;
  details.newKeyboardDetails = kNewKeyboard;
  xcb_xkb_select_events_aux(xcb_, static_cast<xcb_xkb_device_spec_t>(keyboardDevice_), kEvents, 0, 0, kMapParts,
                            kMapParts, &details);
  ReadKeymap();
}

void X11Saver::ReadKeymap() {
  if (keyboardDevice_ < 0) return;
  keys_.UseKeymap(xkb_x11_keymap_new_from_device(keys_.Context(), xcb_, keyboardDevice_, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

std::vector<Rect> X11Saver::Monitors() const {
  std::vector<Rect> monitors;
  if (randrEvents_ != 0) {
    const Reply<xcb_randr_get_monitors_reply_t> reply{
        xcb_randr_get_monitors_reply(xcb_, xcb_randr_get_monitors(xcb_, root_, 1), nullptr)};
    if (reply) {
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        const Rect area{it.data->x, it.data->y, it.data->x + it.data->width, it.data->y + it.data->height};
        monitors.insert(it.data->primary != 0 ? monitors.begin() : monitors.end(), area);
      }
    }
  }
  if (monitors.empty()) {  // no RandR, or no monitor: the screen
    const Reply<xcb_get_geometry_reply_t> screen{xcb_get_geometry_reply(xcb_, xcb_get_geometry(xcb_, root_), nullptr)};
    if (screen) monitors.push_back({0, 0, screen->width, screen->height});
  }
  return monitors;
}

void X11Saver::Cover() {
  std::vector<Rect> windows;
  for (const auto& surface : surfaces_) windows.push_back(surface->area);
  const CoverPlan plan = PlanCover(windows, Monitors());
  for (std::size_t i = 0; i < surfaces_.size(); ++i) {
    if (plan.windows[i] && plan.areas[*plan.windows[i]] != surfaces_[i]->area) {
      PlaceOwnWindow(*surfaces_[i], plan.areas[*plan.windows[i]]);
    }
  }
  for (std::size_t i = surfaces_.size(); i-- > 0;) {
    if (plan.windows[i]) continue;
    xcb_destroy_window(xcb_, surfaces_[i]->window);
    surfaces_.erase(surfaces_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (const std::size_t added : plan.added) AddOwnWindow(plan.areas[added]);
}

X11Saver::Surface& X11Saver::AddOwnWindow(const Rect& area) {
  Surface& surface = *surfaces_.emplace_back(std::make_unique<Surface>(settings_, scenesMade_++, format_.Black()));
  surface.window = xcb_generate_id(xcb_);
  surface.area = area;
  const bool saver = rules_.input;
  const std::uint32_t input = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                              XCB_EVENT_MASK_POINTER_MOTION;
  const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                               XCB_EVENT_MASK_STRUCTURE_NOTIFY | (saver ? input : 0);
  // Black. Above everything, unmanaged (no window manager moves it, frames it or stacks panels
  // over it) and the pointer empty over it; behind the dialog, managed, the pointer as it is.
  const std::uint32_t values[] = {0, saver ? 1U : 0U, events, blank_};
  xcb_create_window(
      xcb_, XCB_COPY_FROM_PARENT, surface.window, parent_, static_cast<std::int16_t>(area.left),
      static_cast<std::int16_t>(area.top), static_cast<std::uint16_t>(area.right - area.left),
      static_cast<std::uint16_t>(area.bottom - area.top), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | (saver ? XCB_CW_CURSOR : 0), values);
  constexpr std::string_view kTitle = "Patterns";
  constexpr char kClass[] = "mxq\0mxq";
  xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, surface.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, kTitle.size(),
                      kTitle.data());
  xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, surface.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                      kClass);
  if (rules_.managed) {
    // Behind the dialog: closed by a window manager's request, never given the keyboard (the
    // dialog has it).
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, surface.window, atoms_.wmProtocols, XCB_ATOM_ATOM, 32, 1,
                        &atoms_.wmDeleteWindow);
    constexpr std::uint32_t kInputHint = 1;
    const std::uint32_t hints[9] = {kInputHint, 0};  // the input field alone: no input
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, surface.window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
  }
  if (mapped_) MapOwnWindow(surface);
  Remake(surface, area.right - area.left, area.bottom - area.top);
  return surface;
}

void X11Saver::MapOwnWindow(const Surface& surface) {
  // What it is, for whoever asks: full screen and above the rest.
  const xcb_atom_t state[] = {atoms_.netWmStateFullscreen, atoms_.netWmStateAbove};
  xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, surface.window, atoms_.netWmState, XCB_ATOM_ATOM, 32, 2, state);
  // Where it goes, as the program asks: a window manager places it there, not where it sees fit,
  // and makes it full screen on that monitor.
  constexpr std::uint32_t kPlaceAsked = 1 | 2 | 4 | 8;  // USPosition, USSize, PPosition, PSize
  const Rect& area = surface.area;
  const std::uint32_t sizeHints[18] = {
      kPlaceAsked, static_cast<std::uint32_t>(area.left), static_cast<std::uint32_t>(area.top),
      static_cast<std::uint32_t>(area.right - area.left), static_cast<std::uint32_t>(area.bottom - area.top)};
  xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, surface.window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      18, sizeHints);
  PutIcon(surface.window);
  xcb_map_window(xcb_, surface.window);
}

void X11Saver::PlaceOwnWindow(Surface& surface, const Rect& area) {
  surface.area = area;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(area.left), static_cast<std::uint32_t>(area.top),
                                  static_cast<std::uint32_t>(area.right - area.left),
                                  static_cast<std::uint32_t>(area.bottom - area.top), XCB_STACK_MODE_ABOVE};
  // A managed window leaves full screen, moves, and is full screen again, each asked of the
  // window manager in turn: it keeps a full-screen window on the monitor it was on. Where no
  // window manager runs, only the move does something.
  const bool managed = rules_.managed;
  if (managed) AskFullScreen(surface, false);
  xcb_configure_window(xcb_, surface.window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT |
                           (managed ? 0 : XCB_CONFIG_WINDOW_STACK_MODE),
                       values);
  if (managed) AskFullScreen(surface, true);
  Remake(surface, area.right - area.left, area.bottom - area.top);
}

void X11Saver::AskFullScreen(const Surface& surface, bool fullScreen) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = surface.window;
  message.type = atoms_.netWmState;
  message.data.data32[0] = fullScreen ? 1 : 0;  // add, remove
  message.data.data32[1] = atoms_.netWmStateFullscreen;
  message.data.data32[3] = 1;  // from an application
  xcb_send_event(xcb_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

void X11Saver::SetIcon(const std::vector<std::uint32_t>& icon) {
  icon_ = icon;
  if (!rules_.ownWindows) return;
  for (const auto& surface : surfaces_) PutIcon(surface->window);
  xcb_flush(xcb_);
}

void X11Saver::PutIcon(xcb_window_t window) {
  if (icon_.empty()) return;
  xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, window, atoms_.netWmIcon, XCB_ATOM_CARDINAL, 32,
                      static_cast<std::uint32_t>(icon_.size()), icon_.data());
}

bool X11Saver::Grab() {
  // On the root, which is always there: no window of ours needs to be mapped, and none that a
  // change of monitors takes away takes the grabs with it. The pointer first, with no image of
  // ours: while another program holds it (a drag, a held button, a menu) the keyboard is left
  // alone, so that the focused window sees its focus neither go nor come back and every key typed
  // reaches it; a pointer grab let go at once shows nothing.
  const std::uint16_t pointerEvents =
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
  const xcb_grab_pointer_cookie_t pointerAsked = xcb_grab_pointer(
      xcb_, 1, root_, pointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
  // Asked after the grab, while it waits to show: the input that ended another program's grab
  // (Escape on a menu, a button let go) is counted before the grab is tried.
  const bool askIdle = waitingSince_ && !mapped_ && idleCounter_ != 0;
  const xcb_sync_query_counter_cookie_t idleAsked =
      askIdle ? xcb_sync_query_counter(xcb_, idleCounter_) : xcb_sync_query_counter_cookie_t{};
  const Reply<xcb_grab_pointer_reply_t> pointer{xcb_grab_pointer_reply(xcb_, pointerAsked, nullptr)};
  const bool pointerHeld = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
  if (askIdle) {
    const Reply<xcb_sync_query_counter_reply_t> idle{xcb_sync_query_counter_reply(xcb_, idleAsked, nullptr)};
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *waitingSince_);
    if (idle && IdleMilliseconds(*idle) + kIdleSlack.count() < waited.count()) {
      // The user is back before it ever showed: the run ends quietly, and the watcher's next
      // idle time brings the next saver.
      if (pointerHeld) xcb_ungrab_pointer(xcb_, XCB_CURRENT_TIME);
      ended_ = true;
      return false;
    }
  }
  if (!pointerHeld) return false;
  const Reply<xcb_grab_keyboard_reply_t> keyboard{xcb_grab_keyboard_reply(
      xcb_, xcb_grab_keyboard(xcb_, 1, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr)};
  if (!keyboard || keyboard->status != XCB_GRAB_STATUS_SUCCESS) {
    // Another program has the keyboard alone: the pointer goes back to it, no key ends a saver
    // that is not shown.
    xcb_ungrab_pointer(xcb_, XCB_CURRENT_TIME);
    return false;
  }
  xcb_change_active_pointer_grab(xcb_, blank_, XCB_CURRENT_TIME, pointerEvents);  // hidden from now on
  return true;
}

void X11Saver::TakeGrabsAndShow() {
  if (!WaitsForGrabs()) return;
  grabbed_ = Grab();
  if (ended_) return;
  if (!grabbed_) {
    if (!mapped_) NoteTheWait();
    return;
  }
  waitingSince_.reset();
  if (mapped_) return;
  mapped_ = true;
  MoveAboveAll();
  for (const auto& surface : surfaces_) MapOwnWindow(*surface);
}

void X11Saver::MoveAboveAll() {
  const xcb_query_extension_reply_t* composite = xcb_get_extension_data(xcb_, &xcb_composite_id);
  if (composite == nullptr || composite->present == 0) return;
  const Reply<xcb_composite_query_version_reply_t> version{
      xcb_composite_query_version_reply(xcb_, xcb_composite_query_version(xcb_, 0, 3), nullptr)};
  if (!version || (version->major_version == 0 && version->minor_version < 3)) return;
  // A compositing manager draws the overlay itself, over what lies in it: then the windows stay
  // children of the root, which it stacks as the server does.
  constexpr std::string_view kManager = "_NET_WM_CM_S0";  // the saver covers the first screen
  const Reply<xcb_intern_atom_reply_t> manager{xcb_intern_atom_reply(
      xcb_, xcb_intern_atom(xcb_, 0, static_cast<std::uint16_t>(kManager.size()), kManager.data()), nullptr)};
  if (!manager) return;
  const Reply<xcb_get_selection_owner_reply_t> owner{
      xcb_get_selection_owner_reply(xcb_, xcb_get_selection_owner(xcb_, manager->atom), nullptr)};
  if (!owner || owner->owner != XCB_NONE) return;
  const Reply<xcb_composite_get_overlay_window_reply_t> overlay{
      xcb_composite_get_overlay_window_reply(xcb_, xcb_composite_get_overlay_window(xcb_, root_), nullptr)};
  if (!overlay || overlay->overlay_win == XCB_NONE) return;
  parent_ = overlay->overlay_win;
  for (const auto& surface : surfaces_) {
    xcb_reparent_window(xcb_, surface->window, parent_, static_cast<std::int16_t>(surface->area.left),
                        static_cast<std::int16_t>(surface->area.top));
  }
}

void X11Saver::NoteTheWait() {
  const auto now = std::chrono::steady_clock::now();
  if (!waitingSince_) waitingSince_ = now;
  if (toldWaiting_ || now - *waitingSince_ < kSayWaitingAfter) return;
  toldWaiting_ = true;
  SayLine(
      "another program holds the keyboard or the pointer (an open menu, a held button): the saver shows once it "
      "lets go, unless the user is back first");
}

void X11Saver::Key(const xcb_key_press_event_t& event) {
  // The modifiers and the group as the event gives them.
  keys_.SetModifiers(event.state & 0xFF, 0, 0, (event.state >> 13) & 3);
  ending_.KeyPressed(keys_.KindOf(event.detail));
}

void X11Saver::Visibility(Surface& surface, std::uint8_t state) {
  const bool visible = state != XCB_VISIBILITY_FULLY_OBSCURED;
  surface.exposurePending |= visible && !surface.visible && rules_.redrawWhenShown;
  surface.visible = visible;
  // Looked at on the next tick, and answered at most once in kRaiseTicks: a program that raises
  // its window over and over gets no answer for each of its raises (and none at all in the
  // composite overlay window, which no child of the root comes above).
  surface.raiseDue = rules_.raises && state != XCB_VISIBILITY_UNOBSCURED;
}

bool X11Saver::RaiseIfCovered(Surface& surface) {
  surface.raiseDue = false;
  const auto ours = [this](xcb_window_t window) { return Find(window) != nullptr; };
  if (!CoveredByAnother(xcb_, parent_, surface.window, ours)) return false;  // its own never fight for the top
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(xcb_, surface.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  return true;
}

}  // namespace mxq
