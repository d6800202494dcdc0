// The platform chosen, and a first request to it with a time limit.
#include "system/platform.h"

#include <sys/un.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "system/messages.h"

namespace mxq {

namespace {

constexpr std::chrono::seconds kAnswerWithin{5};

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The Wayland socket's path, as libwayland makes it from the variables; nothing where a name
// needs XDG_RUNTIME_DIR and that is not an absolute path.
std::optional<std::string> WaylandSocketPath() {
  const std::string display = Variable("WAYLAND_DISPLAY").empty() ? "wayland-0" : Variable("WAYLAND_DISPLAY");
  if (display[0] == '/') return display;
  const std::string folder = Variable("XDG_RUNTIME_DIR");
  if (folder.empty() || folder[0] != '/') return std::nullopt;
  return folder + "/" + display;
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

// A connection to the X display that answered; nullptr when none did.
xcb_connection_t* XConnection() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) == 0) return connection;
  xcb_disconnect(connection);
  return nullptr;
}

std::string DisplayName(bool wayland) {
  return wayland ? "the Wayland compositor '" + Variable("WAYLAND_DISPLAY") + "'"
                 : "display '" + Variable("DISPLAY") + "'";
}

// What ask gives, asked on a thread of its own: a socket that accepts and never answers holds
// that thread, not the program. Nothing, with the line said, when it has not answered in time.
template <typename Answer>
std::optional<Answer> AnswerWithin(Answer (*ask)(), const std::string& what) {
  std::packaged_task<Answer()> task(ask);
  std::future<Answer> answer = task.get_future();
  std::thread asking(std::move(task));
  if (answer.wait_for(kAnswerWithin) != std::future_status::ready) {
    asking.detach();  // it waits on; the program ends
    SayLine(what + " does not answer");
    return std::nullopt;
  }
  asking.join();
  return answer.get();
}

}  // namespace

Platform SessionPlatform() { return Variable("WAYLAND_DISPLAY").empty() ? Platform::kXcb : Platform::kWayland; }

Platform ChoosePlatform() {
  const bool waylandSession = !Variable("WAYLAND_DISPLAY").empty();
  if (Variable("QT_QPA_PLATFORM").empty()) return waylandSession ? Platform::kWayland : Platform::kXcb;
  // A list, tried in its order as Qt tries it ("wayland;xcb"): a Wayland entry where a Wayland
  // session runs ("wayland-egl" is one too), X11 for xcb, the first of any other kind; Wayland
  // where the list has nothing else.
  const std::string chosen = Variable("QT_QPA_PLATFORM");
  bool waylandAsked = false;
  for (std::size_t from = 0; from <= chosen.size();) {
    std::size_t to = chosen.find(';', from);
    if (to == std::string::npos) to = chosen.size();
    const std::string entry = chosen.substr(from, to - from);
    from = to + 1;
    if (entry.empty()) continue;
    if (entry == "xcb") return Platform::kXcb;
    if (entry.rfind("wayland", 0) == 0) {
      if (waylandSession) return Platform::kWayland;
      waylandAsked = true;
      continue;
    }
    return Platform::kOther;
  }
  return waylandAsked ? Platform::kWayland : Platform::kOther;
}

std::string DesktopIdentity(Platform platform) {
  if (platform == Platform::kWayland) return "wayland " + WaylandSocketPath().value_or(Variable("WAYLAND_DISPLAY"));
  if (platform == Platform::kOther) return "other " + Variable("QT_QPA_PLATFORM");
  // [protocol/][host]:number[.screen]
  std::string display = Variable("DISPLAY");
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return "x11 " + display;
  const std::size_t dot = display.find('.', colon);
  if (dot != std::string::npos) display.erase(dot);
  std::string host = display.substr(0, colon);
  const std::size_t slash = host.find('/');
  if (slash != std::string::npos && slash != 0) host.erase(0, slash + 1);  // a protocol; not a socket's path
  if (host == "unix" || host == "localhost") host.clear();
  return "x11 " + host + display.substr(colon);
}

void QuietenDesktopLibraries() {
  // libwayland's own words ("error: XDG_RUNTIME_DIR is invalid ...", protocol errors) come
  // before ours and would make two lines of one; our line says what went wrong.
  wl_log_set_handler_client([](const char*, va_list) {});
}

bool DesktopGone(Platform platform) {
  if (platform == Platform::kXcb) return !XAnswers();
  if (platform != Platform::kWayland) return false;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return true;
  wl_display_disconnect(display);
  return false;
}

bool DesktopAnswers(Platform platform) {
  if (platform == Platform::kOther) return true;
  const bool wayland = platform == Platform::kWayland;
  const std::string what = DisplayName(wayland);
  if (wayland && !WaylandSocketPath()) {
    SayLine("cannot reach " + what + ": XDG_RUNTIME_DIR is not set to a folder");
    return false;
  }
  if (wayland && WaylandSocketPath()->size() >= sizeof(sockaddr_un::sun_path)) {
    SayLine("cannot reach " + what + ": its socket's path is too long");
    return false;
  }
  const std::optional<bool> answered = AnswerWithin(wayland ? WaylandAnswers : XAnswers, what);
  if (!answered) return false;
  if (*answered) return true;
  SayLine((wayland ? "cannot reach " : "cannot open ") + what);
  return false;
}

xcb_connection_t* X11DisplayAnswering() {
  const std::string what = DisplayName(false);
  const std::optional<xcb_connection_t*> connection = AnswerWithin(XConnection, what);
  if (connection && *connection == nullptr) SayLine("cannot open " + what);
  return connection.value_or(nullptr);
}

}  // namespace mxq
