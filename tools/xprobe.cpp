// Reads what an X server shows, for the end-to-end tests and the benchmarks. A window's NAME is
// its title or its class's instance name.
//   xprobe cursor                   "hidden" when the pointer's image is wholly transparent, else "visible"
//   xprobe geometry NAME            "x y width height" of the viewable window titled NAME, on the root
//   xprobe ids NAME                 the ids of the viewable windows titled NAME, one a line, the
//                                   topmost first (windows in the composite overlay window too)
//   xprobe colours X Y W H          "nonblack=N white=N" over that area of the screen
//   xprobe frames NAME SECONDS      how many frames reached the window NAME (bursts of DAMAGE);
//                                   a NAME of the form 0x... is the window's id
//   xprobe host WIDTH HEIGHT        maps a window "host" at 0,0 as a screen-saver daemon would,
//                                   prints its id, then takes lines from standard input:
//                                   "resize W H", "burst N W H" (N resizes at once, the last to
//                                   W x H), "unmap", "map", "cover" (a window over it),
//                                   "uncover", "destroy"; ends at the end of its input
//   xprobe first-frame NAME         waits for a window titled NAME to be mapped (in the root or in
//                                   the composite overlay window) and for the first frame to reach
//                                   it (a window there already: the first after a moment of
//                                   watching); prints that moment (CLOCK_MONOTONIC, seconds)
//   xprobe rival SECONDS            maps a window over the screen and, after that long, prints the
//                                   title of the topmost viewable window ("rival" for itself)
//   xprobe grabber                  maps a window "grabber" with the keyboard's focus, as an
//                                   application's open menu (override-redirect); prints its id, then takes lines:
//                                   "grab" (the keyboard and pointer grabs, as an open menu
//                                   holds them), "grab-pointer" (the pointer's alone, as a held
//                                   button or a drag holds it), "release", "keys" (how many key
//                                   presses reached it so far, "keys=N"), "focus-outs" (how often
//                                   it lost the keyboard's focus, "focus-outs=N"); ends at the
//                                   end of its input
//   xprobe raiser MILLISECONDS      maps a full-screen window and raises it every MILLISECONDS,
//                                   as a program that fights for the top does, until killed
//   xprobe close NAME               asks the window manager to close the window titled NAME
//                                   (_NET_CLOSE_WINDOW, as a taskbar does)
// Exit code 2 when the window is not there.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// A window is named by its title, or by its class's instance name (an xscreensaver hack's
// own window is "squiral", whatever its long title says).
bool Named(Display* display, Window window, const char* name) {
  char* title = nullptr;
  bool match = false;
  if (XFetchName(display, window, &title) && title) {
    match = std::strcmp(title, name) == 0;
    XFree(title);
  }
  XClassHint hint{nullptr, nullptr};
  if (!match && XGetClassHint(display, window, &hint)) {
    match = hint.res_name && std::strcmp(hint.res_name, name) == 0;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return match;
}

// The composite overlay window, while a client holds it (the saver puts its windows there, above
// every other): a window of the server's own, a child of the root that the root's tree does not
// show. Found among every window the server has (X-Resource); None when there is none.
Window OverlayWindow(Display* display) {
  const Window root = DefaultRootWindow(display);
  Window rootReturn, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return None;
  const std::vector<Window> shown(children, children + count);
  if (children) XFree(children);
  XResResourceIdSpec every{None, None};
  long found = 0;
  XResResourceSizeValue* sizes = nullptr;
  if (XResQueryResourceBytes(display, None, 1, &every, &found, &sizes) != Success) return None;
  Window overlay = None;
  for (long i = 0; i < found && overlay == None; ++i) {
    // The resource's id and type lead the size record (its first member, so the same address).
    const auto& id = *reinterpret_cast<const XResResourceIdSpec*>(&sizes[i].size);
    const Window window = id.resource;
    if (id.type != XA_WINDOW || window == root) continue;
    if (std::find(shown.begin(), shown.end(), window) != shown.end()) continue;
    Window* below = nullptr;
    unsigned belowCount = 0;
    if (XQueryTree(display, window, &rootReturn, &parent, &below, &belowCount) && parent == root &&
        Viewable(display, window)) {
      overlay = window;
    }
    if (below) XFree(below);
  }
  XResResourceSizeValuesDestroy(found, sizes);
  return overlay;
}

// Every viewable window so named below the window given, the topmost first.
void FindWindows(Display* display, Window under, const char* name, std::vector<Window>& found) {
  if (Named(display, under, name) && Viewable(display, under)) found.push_back(under);
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return;
  for (unsigned i = count; i-- > 0;) FindWindows(display, children[i], name, found);
  if (children) XFree(children);
}

// Every viewable window so named, the overlay's (above all) first.
std::vector<Window> FindWindows(Display* display, const char* name) {
  std::vector<Window> found;
  if (const Window overlay = OverlayWindow(display); overlay != None) FindWindows(display, overlay, name, found);
  FindWindows(display, DefaultRootWindow(display), name, found);
  return found;
}

Window FindWindow(Display* display, const char* name) {
  const std::vector<Window> found = FindWindows(display, name);
  return found.empty() ? None : found.front();
}

int WindowIds(Display* display, const char* name) {
  for (const Window window : FindWindows(display, name)) std::printf("0x%lx\n", window);
  return 0;
}

int PointerImage(Display* display) {
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (!image) return 1;
  bool hidden = true;
  for (int i = 0; i < image->width * image->height; ++i) hidden &= (image->pixels[i] >> 24) == 0;
  std::printf("%s\n", hidden ? "hidden" : "visible");
  XFree(image);
  return 0;
}

int WindowGeometry(Display* display, const char* name) {
  const Window window = FindWindow(display, name);
  if (window == None) return 2;
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  std::printf("%d %d %d %d\n", x, y, attributes.width, attributes.height);
  return 0;
}

int Colours(Display* display, int x, int y, int width, int height) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return 1;
  long nonBlack = 0, white = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row) & 0xFFFFFF;
      nonBlack += pixel != 0;
      white += pixel == 0xFFFFFF;
    }
  }
  std::printf("nonblack=%ld white=%ld\n", nonBlack, white);
  XDestroyImage(image);
  return 0;
}

// One frame is a burst of damage: the copies of one tick arrive together, ticks 10 ms apart.
int Frames(Display* display, const char* name, double seconds) {
  const Window window = std::strncmp(name, "0x", 2) == 0 ? std::strtoul(name, nullptr, 16) : FindWindow(display, name);
  if (window == None) return 2;
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) return 1;
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  // The server reports damage once it goes from none to some: after each subtract. A report is
  // fresh when the server made it after the last subtract, which its serial tells.
  unsigned long clearedAt = 0;
  const auto clear = [&] {
    clearedAt = NextRequest(display);
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
  };
  const auto fresh = [&] {
    bool found = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      found |= event.type == eventBase + XDamageNotify && event.xany.serial >= clearedAt;
    }
    return found;
  };
  clear();
  fresh();
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  long frames = 0;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  while (Clock::now() < end) {
    if (!fresh()) {
      poll(&connection, 1, 5);
      continue;
    }
    ++frames;
    // A frame is a burst of damage: it ends with a millisecond that brings none, however long
    // the server takes to draw it (thousands of fills at the largest settings).
    do {
      clear();
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
      XSync(display, False);
    } while (fresh());
  }
  XDamageDestroy(display, damage);
  std::printf("%ld\n", frames);
  return 0;
}

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int FirstFrame(Display* display, const char* name) {
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) return 1;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const Window there = FindWindow(display, name);
  if (there != None) {
    // A window that was there already (a daemon's): what it shows now is no frame. What the server
    // reports within a moment of watching is taken as that and cleared.
    const Damage damage = XDamageCreate(display, there, XDamageReportNonEmpty);
    XSync(display, False);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (XPending(display) > 0 || ::poll(&connection, 1, 100) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    for (;;) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == eventBase + XDamageNotify) break;
    }
    std::printf("%.6f\n", Now());
    return 0;
  }
  // A window to come is watched from its creation on, as a child of the root: it may map elsewhere
  // (the composite overlay window). Its first frame is the first drawing after it maps.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows that went
  // Each window made is watched with its children (the overlay window is made as the saver asks
  // for it, and the saver's windows inside it at once): those made before the watch took are
  // looked at once it has.
  const auto watch = [&](Window made) {
    XSelectInput(display, made, StructureNotifyMask | SubstructureNotifyMask);
    XSync(display, False);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(display, made, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && found == None; ++i) {
        if (Named(display, children[i], name) && Viewable(display, children[i])) found = children[i];
      }
      if (children) XFree(children);
    }
    return found;
  };
  Window window = None;
  while (window == None) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify) window = watch(event.xcreatewindow.window);
    if (event.type == MapNotify && Named(display, event.xmap.window, name)) window = event.xmap.window;
  }
  XDamageCreate(display, window, XDamageReportNonEmpty);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == eventBase + XDamageNotify) break;
  }
  std::printf("%.6f\n", Now());
  XSetErrorHandler(previous);
  return 0;
}

std::string TitleOf(Display* display, Window window) {
  char* title = nullptr;
  std::string text;
  if (XFetchName(display, window, &title) && title) {
    text = title;
    XFree(title);
  }
  if (!text.empty()) return text;
  // A window manager's frame: the title is its client's.
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = count; i-- > 0 && text.empty();) text = TitleOf(display, children[i]);
    if (children) XFree(children);
  }
  return text;
}

int Rival(Display* display, double seconds) {
  const Window root = DefaultRootWindow(display);
  const Window rival = XCreateSimpleWindow(display, root, 0, 0, 300, 200, 0, 0, 0xFFFFFF);
  XStoreName(display, rival, "rival");
  XMapRaised(display, rival);
  XSync(display, False);
  struct timespec pause {
    static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)
  };
  nanosleep(&pause, nullptr);
  // The topmost viewable window: the overlay's children lie above every child of the root.
  std::string top;
  const Window overlay = OverlayWindow(display);
  for (const Window under : {overlay, root}) {
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    if (under == None || !XQueryTree(display, under, &rootReturn, &parent, &children, &count)) continue;
    for (unsigned i = count; i-- > 0 && top.empty();) {
      if (Viewable(display, children[i])) top = TitleOf(display, children[i]);
    }
    if (children) XFree(children);
    if (!top.empty()) break;
  }
  std::printf("%s\n", top.c_str());
  XDestroyWindow(display, rival);
  XSync(display, False);
  return 0;
}

int Close(Display* display, const char* name) {
  const Window window = FindWindow(display, name);
  if (window == None) return 2;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // from a pager
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display, False);
  return 0;
}

int Host(Display* display, int width, int height) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
  XStoreName(display, window, "host");
  XMapRaised(display, window);
  XSync(display, False);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  Window cover = None;
  char line[128];
  while (std::fgets(line, sizeof line, stdin)) {
    int w = 0, h = 0, n = 0;
    const std::string_view command(line, std::strcspn(line, "\n"));
    if (std::sscanf(line, "burst %d %d %d", &n, &w, &h) == 3) {
      for (int i = 1; i < n; ++i) XResizeWindow(display, window, 200 + i % 300, 150 + i % 200);
      XResizeWindow(display, window, w, h);
    } else if (std::sscanf(line, "resize %d %d", &w, &h) == 2) {
      XResizeWindow(display, window, w, h);
    } else if (command == "unmap" && window != None) {
      XUnmapWindow(display, window);
    } else if (command == "map" && window != None) {
      XMapRaised(display, window);
    } else if (command == "cover" && cover == None) {
      cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, DisplayWidth(display, 0),
                                  DisplayHeight(display, 0), 0, 0, 0);
      XMapRaised(display, cover);
    } else if (command == "uncover" && cover != None) {
      XDestroyWindow(display, cover);
      cover = None;
    } else if (command == "destroy" && window != None) {
      XDestroyWindow(display, window);
      window = None;
    }
    XSync(display, False);
    std::printf("done\n");
    std::fflush(stdout);
  }
  return 0;
}

int Raiser(Display* display, int milliseconds) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, DisplayWidth(display, 0),
                                            DisplayHeight(display, 0), 0, 0, 0x808080);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
  XStoreName(display, window, "raiser");
  XMapRaised(display, window);
  const struct timespec pause { milliseconds / 1000, (milliseconds % 1000) * 1000000L };
  for (;;) {
    XRaiseWindow(display, window);
    XSync(display, False);
    nanosleep(&pause, nullptr);
  }
}

int Grabber(Display* display) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0xFFFFFF);
  XStoreName(display, window, "grabber");
  XSelectInput(display, window, KeyPressMask | FocusChangeMask);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // as a menu is: mapped at once, under any window manager
  XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
  XMapRaised(display, window);
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  long keys = 0;
  long focusOuts = 0;  // the focus lost, to a grab or elsewhere
  char line[128];
  while (std::fgets(line, sizeof line, stdin)) {
    const std::string_view command(line, std::strcspn(line, "\n"));
    bool held = true;
    if (command == "grab") {
      held = XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess &&
             XGrabPointer(display, window, True, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                          CurrentTime) == GrabSuccess;
    } else if (command == "grab-pointer") {  // a held button, a drag
      held = XGrabPointer(display, window, True, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                          CurrentTime) == GrabSuccess;
    } else if (command == "release") {
      XUngrabPointer(display, CurrentTime);
      XUngrabKeyboard(display, CurrentTime);
    }
    XSync(display, False);
    for (XEvent event; XCheckWindowEvent(display, window, KeyPressMask | FocusChangeMask, &event);) {
      keys += event.type == KeyPress ? 1 : 0;
      focusOuts += event.type == FocusOut ? 1 : 0;
    }
    if (command == "keys") {
      std::printf("keys=%ld\n", keys);
    } else if (command == "focus-outs") {
      std::printf("focus-outs=%ld\n", focusOuts);
    } else {
      std::printf("%s\n", held ? "done" : "refused");
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xprobe: cannot open display\n");
    return 1;
  }
  const std::string command = argv[1];
  int result = 64;
  if (command == "cursor") result = PointerImage(display);
  if (command == "geometry" && argc == 3) result = WindowGeometry(display, argv[2]);
  if (command == "ids" && argc == 3) result = WindowIds(display, argv[2]);
  if (command == "colours" && argc == 6) {
    result = Colours(display, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (command == "first-frame" && argc == 3) result = FirstFrame(display, argv[2]);
  if (command == "rival" && argc == 3) result = Rival(display, std::atof(argv[2]));
  if (command == "frames" && argc == 4) result = Frames(display, argv[2], std::atof(argv[3]));
  if (command == "raiser" && argc == 3) result = Raiser(display, std::atoi(argv[2]));
  if (command == "grabber" && argc == 2) result = Grabber(display);
  if (command == "close" && argc == 3) result = Close(display, argv[2]);
  if (command == "host" && argc == 4) result = Host(display, std::atoi(argv[2]), std::atoi(argv[3]));
  XCloseDisplay(display);
  return result;
}
