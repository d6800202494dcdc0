// Input for the end-to-end tests on a Wayland compositor that has no input devices, driven
// through the wlr virtual-pointer and the virtual-keyboard protocols (on KWin, which has neither,
// the keyboard through KDE's fake input):
//   wlprobe pointer      creates a pointer, prints "ready", then takes lines from standard
//                        input: "move DX DY" (logical pixels), "click" (the left button)
//   wlprobe keyboard     creates a keyboard with the default keymap, prints "ready", then takes
//                        lines "key NAME" (a key by its keysym's name: Tab, x, Return)
//   wlprobe window       maps a white toplevel "wlprobe" (an application's window), prints
//                        "ready" once it shows, then takes lines "keys": "keys=N" answers how
//                        many key presses reached it so far
// Each prints "done" once the compositor has taken a line, and ends at the end of its input.
// The device stays on the seat while it runs, so that a client started later finds it there.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Feeds input to a Wayland compositor, or counts the key presses that reach a window, on commands
// read line by line. main collects the compositor's interfaces in one Globals through the registry
// listener, then hands it to the one driver that its argument names. A member stays null when the
// compositor does not offer that interface, so each driver checks the ones it needs before it
// makes its objects. The drivers then stay in TakeLines until the input ends, and main releases
// the globals after them.
struct Globals {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
  org_kde_kwin_fake_input* fakeInput = nullptr;
};

// Called once for each global the compositor announces, with main's Globals as data. Interfaces
// are matched by name and, but for the fake input, bound at version 1, so only version 1 requests
// and events may be used on them and on the objects made from them.
const wl_registry_listener kRegistry = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
      auto& globals = *static_cast<Globals*>(data);
      const std::string_view kind = interface;
      if (kind == wl_compositor_interface.name) {
        globals.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
      } else if (kind == wl_shm_interface.name) {
        globals.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
      } else if (kind == xdg_wm_base_interface.name) {
        globals.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
      } else if (kind == wl_seat_interface.name && globals.seat == nullptr) {
        // The first seat announced is kept and later ones are passed over, so the devices and the
        // window's keyboard belong to that seat.
        globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
      } else if (kind == zwlr_virtual_pointer_manager_v1_interface.name) {
        globals.pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
      } else if (kind == zwp_virtual_keyboard_manager_v1_interface.name) {
        globals.keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
      } else if (kind == org_kde_kwin_fake_input_interface.name && version >= 4) {
        // The key request that DriveKeyboard sends exists from version 4 on, and binding a higher
        // version than the one announced is a protocol error.
        globals.fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
      }
    },
    [](void*, wl_registry*, std::uint32_t) {}};

// Runs each line of standard input through take, then answers "done".
void TakeLines(wl_display* display, const std::function<void(const char*)>& take) {
  // Callers must have their device or window set up by now, since whoever reads this line may
  // start sending commands at once.
  std::printf("ready\n");
  // Standard output to a pipe is buffered in full; without the flush the reader would wait for an
  // answer that never leaves.
  std::fflush(stdout);
  char line[128];
  while (std::fgets(line, sizeof line, stdin)) {
    // strcspn gives the length when there is no newline, so a last line without one is kept whole.
    line[std::strcspn(line, "\n")] = '\0';
    take(line);
    // Sends what take requested and waits until the compositor has handled it, so "done" is not
    // printed too early. A line that take does not know is answered with "done" as well.
    wl_display_roundtrip(display);
    std::printf("done\n");
    std::fflush(stdout);
  }
}

int DrivePointer(wl_display* display, const Globals& globals) {
  if (globals.pointers == nullptr) {
    std::fprintf(stderr, "wlprobe: the compositor has no virtual pointers\n");
    return 1;
  }
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
  // The pointer exists in the compositor before "ready" is printed.
  wl_display_roundtrip(display);
  // Timestamps need only grow from event to event, so a counter stands in for a clock.
  std::uint32_t time = 1;
  TakeLines(display, [&](const char* line) {
    double dx = 0, dy = 0;
    if (std::sscanf(line, "move %lf %lf", &dx, &dy) == 2) {
      // The protocol carries 24.8 fixed-point numbers: 1.5 is sent as 384.
      zwlr_virtual_pointer_v1_motion(pointer, time++, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (std::strcmp(line, "click") == 0) {
      // Press and release each get a frame of their own, as two separate events of a real button.
      for (const auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
        zwlr_virtual_pointer_v1_button(pointer, time++, BTN_LEFT, state);
        zwlr_virtual_pointer_v1_frame(pointer);
      }
    }
  });
  zwlr_virtual_pointer_v1_destroy(pointer);
  return 0;
}

// The evdev code of the first key that yields the keysym at level one, or 0.
std::uint32_t EvdevCodeOf(xkb_keymap* keymap, xkb_keysym_t wanted) {
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
    const xkb_keysym_t* syms = nullptr;
    // Looks at the first layout without modifiers, so "x" is found but "X" is not. XKB keycodes
    // lie 8 above evdev's: Tab is 23 here and 15 there.
    if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) > 0 && syms[0] == wanted) return code - 8;
  }
  // Evdev reserves code 0, so it cannot be mistaken for a key.
  return 0;
}

// Presses and releases the key of each line "key NAME" through press(code, pressed).
void TypeLines(wl_display* display, xkb_keymap* keymap, const std::function<void(std::uint32_t, bool)>& press) {
  TakeLines(display, [&](const char* line) {
    if (std::strncmp(line, "key ", 4) != 0) return;
    const std::uint32_t code = EvdevCodeOf(keymap, xkb_keysym_from_name(line + 4, XKB_KEYSYM_NO_FLAGS));
    if (code == 0) {
      std::fprintf(stderr, "wlprobe: no key for '%s'\n", line + 4);
      return;
    }
    press(code, true);
    press(code, false);
  });
}

int DriveKeyboard(wl_display* display, const Globals& globals) {
  if (globals.keyboards == nullptr && globals.fakeInput == nullptr) {
    std::fprintf(stderr, "wlprobe: the compositor has no virtual keyboards\n");
    return 1;
  }
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  // Null names select the default rules, model and layout, which the XKB_DEFAULT_ environment
  // variables can change.
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    std::fprintf(stderr, "wlprobe: no default keymap\n");
    return 1;
  }
  if (globals.keyboards == nullptr) {  // KWin: its own keyboard, its own keymap
    org_kde_kwin_fake_input_authenticate(globals.fakeInput, "wlprobe", "input for the end-to-end tests");
    wl_display_roundtrip(display);
    // The code is looked up in the default keymap but read by KWin in its own, so a name types the
    // right key only where both place it alike.
    TypeLines(display, keymap, [&](std::uint32_t code, bool pressed) {
      org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, code,
                                           pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    });
  } else {
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The terminating NUL is counted, as the XKB text format is passed as a NUL-terminated string.
    const std::size_t size = std::strlen(text) + 1;
    const int fd = ::memfd_create("wlprobe-keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size);
    std::free(text);
    if (!written) return 1;
    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards, globals.seat);
    // The keymap must come before the first key, or the compositor raises a protocol error.
    // libwayland duplicates the descriptor when it queues the request, so ours can be closed right
    // after.
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
    ::close(fd);
    wl_display_roundtrip(display);
    std::uint32_t time = 1;
    TypeLines(display, keymap, [&](std::uint32_t code, bool pressed) {
      zwp_virtual_keyboard_v1_key(keyboard, time++, code,
                                  pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    });
    zwp_virtual_keyboard_v1_destroy(keyboard);
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return 0;
}

// An application's window that counts the key presses it is given.
struct Window {
  wl_surface* surface = nullptr;
  wl_buffer* buffer = nullptr;
  // Set by the first configure event, which ends the wait in ShowWindow.
  bool configured = false;
  long keys = 0;
};

const xdg_wm_base_listener kWmBase = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

// xdg-shell forbids a buffer before the first configure, so the picture is attached here and not
// in ShowWindow. The acknowledgement must precede the commit that answers it. Later configures
// attach the same buffer again, so the window keeps its size whatever the compositor suggests.
const xdg_surface_listener kXdgSurface = {[](void* data, xdg_surface* surface, std::uint32_t serial) {
  auto& window = *static_cast<Window*>(data);
  xdg_surface_ack_configure(surface, serial);
  wl_surface_attach(window.surface, window.buffer, 0, 0);
  wl_surface_damage(window.surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(window.surface);
  window.configured = true;
}};

const xdg_toplevel_listener kToplevel = {
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}, [](void*, xdg_toplevel*) {},
    // From version 4 on, which is not bound.
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {}, [](void*, xdg_toplevel*, wl_array*) {}};

// The keymap's descriptor belongs to the client, which must close it. Only presses count:
// releases, modifier changes and keys already held when the focus arrives do not. Repeats are left
// to clients at this version, so a key held down counts once.
const wl_keyboard_listener kCountingKeyboard = {
    [](void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { ::close(fd); },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
      if (state == WL_KEYBOARD_KEY_STATE_PRESSED) ++static_cast<Window*>(data)->keys;
    },
    [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};

int ShowWindow(wl_display* display, const Globals& globals) {
  if (globals.compositor == nullptr || globals.shm == nullptr || globals.wmBase == nullptr || globals.seat == nullptr) {
    std::fprintf(stderr, "wlprobe: the compositor offers no windows\n");
    return 1;
  }
  constexpr int kSize = 200;
  const int fd = ::memfd_create("wlprobe-window", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, kSize * kSize * 4) != 0) return 1;
  void* pixels = ::mmap(nullptr, kSize * kSize * 4, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return 1;
  // All bytes 0xFF make each XRGB pixel white.
  std::memset(pixels, 0xFF, kSize * kSize * 4);
  wl_shm_pool* pool = wl_shm_create_pool(globals.shm, fd, kSize * kSize * 4);
  Window window;
  // A row is 200 * 4 = 800 bytes, and the whole buffer 160000.
  window.buffer = wl_shm_pool_create_buffer(pool, 0, kSize, kSize, kSize * 4, WL_SHM_FORMAT_XRGB8888);
  window.surface = wl_compositor_create_surface(globals.compositor);
  xdg_wm_base_add_listener(globals.wmBase, &kWmBase, nullptr);
  xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(globals.wmBase, window.surface);
  xdg_surface_add_listener(xdgSurface, &kXdgSurface, &window);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
  xdg_toplevel_add_listener(toplevel, &kToplevel, nullptr);
  xdg_toplevel_set_title(toplevel, "wlprobe");
  wl_keyboard* keyboard = wl_seat_get_keyboard(globals.seat);
  wl_keyboard_add_listener(keyboard, &kCountingKeyboard, &window);
  // This commit has no buffer: it asks for the first configure, which kXdgSurface answers with the
  // picture.
  wl_surface_commit(window.surface);
  while (!window.configured && wl_display_dispatch(display) >= 0) {
  }
  // The commit made in the configure handler reaches the compositor before "ready".
  wl_display_roundtrip(display);
  TakeLines(display, [&](const char* line) {
    if (std::strcmp(line, "keys") != 0) return;
    // Dispatches the presses the compositor has already sent, so that the number printed includes
    // them.
    wl_display_roundtrip(display);
    std::printf("keys=%ld\n", window.keys);
  });
  wl_keyboard_destroy(keyboard);  // the seat is bound at version 1
  // The role object goes before its xdg_surface, and that before the wl_surface, as xdg-shell
  // demands.
  xdg_toplevel_destroy(toplevel);
  xdg_surface_destroy(xdgSurface);
  wl_surface_destroy(window.surface);
  wl_buffer_destroy(window.buffer);
  wl_shm_pool_destroy(pool);
  ::munmap(pixels, kSize * kSize * 4);
  ::close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view device = argc == 2 ? argv[1] : "";
  if (device != "pointer" && device != "keyboard" && device != "window") return 64;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return 1;
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &globals);
  // The compositor announces its globals in answer to the registry request, so they are all bound
  // when this returns.
  wl_display_roundtrip(display);
  const int status = device == "pointer"    ? DrivePointer(display, globals)
                     : device == "keyboard" ? DriveKeyboard(display, globals)
                                            : ShowWindow(display, globals);
  if (globals.pointers != nullptr) zwlr_virtual_pointer_manager_v1_destroy(globals.pointers);
  if (globals.keyboards != nullptr) zwp_virtual_keyboard_manager_v1_destroy(globals.keyboards);
  if (globals.fakeInput != nullptr) org_kde_kwin_fake_input_destroy(globals.fakeInput);
  if (globals.seat != nullptr) wl_seat_destroy(globals.seat);
  if (globals.wmBase != nullptr) xdg_wm_base_destroy(globals.wmBase);
  if (globals.shm != nullptr) wl_shm_destroy(globals.shm);
  if (globals.compositor != nullptr) wl_compositor_destroy(globals.compositor);
  wl_registry_destroy(registry);
  // Disconnecting does not send queued requests; this makes sure the destroy requests arrive.
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return status;
}
