// The platform chosen, and a first request to it with a time limit.
#include "ui/platform.h"

#include <sys/un.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

namespace mxq {

namespace {

constexpr std::chrono::seconds kAnswerWithin{5};

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool Set(const char* name) { return std::getenv(name) != nullptr; }

// The Wayland socket's path, as libwayland makes it from the variables.
std::string WaylandSocketPath() {
  const std::string display = Variable("WAYLAND_DISPLAY").empty() ? "wayland-0" : Variable("WAYLAND_DISPLAY");
  return display[0] == '/' ? display : Variable("XDG_RUNTIME_DIR") + "/" + display;
}

// A connection and one round trip; true when both came through.
bool WaylandAnswers() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_display_disconnect(display);
  return answered;
}

// A connection, whose set-up the server answers.
bool XAnswers() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answered;
}

}  // namespace

Platform ChoosePlatform() {
  if (Set("QT_QPA_PLATFORM")) {
    const std::string chosen = Variable("QT_QPA_PLATFORM");
    return chosen == "xcb" ? Platform::kXcb : chosen == "wayland" ? Platform::kWayland : Platform::kOther;
  }
  return Variable("WAYLAND_DISPLAY").empty() ? Platform::kXcb : Platform::kWayland;
}

bool DesktopAnswers(Platform platform) {
  if (platform == Platform::kOther) return true;
  const bool wayland = platform == Platform::kWayland;
  const std::string name = wayland ? Variable("WAYLAND_DISPLAY") : Variable("DISPLAY");
  const char* what = wayland ? "the Wayland compositor" : "display";
  if (wayland && WaylandSocketPath().size() >= sizeof(sockaddr_un::sun_path)) {
    std::fprintf(stderr, "mxq: cannot reach %s '%s': its socket's path is too long\n", what, name.c_str());
    return false;
  }
  // On a thread of its own: a socket that accepts and never answers holds it, not the program.
  std::packaged_task<bool()> ask(wayland ? WaylandAnswers : XAnswers);
  std::future<bool> answer = ask.get_future();
  std::thread asking(std::move(ask));
  if (answer.wait_for(kAnswerWithin) != std::future_status::ready) {
    asking.detach();  // it waits on; the program ends
    std::fprintf(stderr, "mxq: %s '%s' does not answer\n", what, name.c_str());
    return false;
  }
  asking.join();
  if (answer.get()) return true;
  std::fprintf(stderr, wayland ? "mxq: cannot reach %s '%s'\n" : "mxq: cannot open %s '%s'\n", what, name.c_str());
  return false;
}

}  // namespace mxq
