// Which desktop the saver speaks to, and whether that desktop answers, decided before the
// toolkit starts (which would wait for an answer without end, or abort).
#pragma once

#include <string>

struct xcb_connection_t;

namespace mxq {

enum class Platform { kXcb, kWayland, kOther };

// For the toolkit: Wayland where a Wayland session runs, X11 elsewhere (and under XWayland when
// the user asks for xcb); the user's own choice of a Qt platform stands, also a list of them
// ("wayland;xcb": Wayland in a Wayland session, else X11). (A hosted saver speaks X11 itself,
// whatever the session.)
Platform ChoosePlatform();
// The session itself, whatever Qt platform is chosen: Wayland where WAYLAND_DISPLAY names a
// compositor, else X11. What the idle watcher watches.
Platform SessionPlatform();

// The desktop the saver runs on, for the instance lock to tell desktops apart: "x11 HOST:N" for
// an X display (its screen dropped; no host, "unix" and "localhost" are this machine), "wayland
// PATH" for the compositor's socket, "other NAME" for another Qt platform.
std::string DesktopIdentity(Platform platform);

// Keeps the display libraries' own messages off standard error, where our one line says what
// went wrong. Once, before the first connection.
void QuietenDesktopLibraries();

// Whether the X display or the Wayland compositor is gone: a new connection to it is refused.
// False for another Qt platform.
bool DesktopGone(Platform platform);

// Whether the X display or the Wayland compositor answers a first request within a few seconds.
// When it does not (none there, or one that accepts and never answers), says so in one line on
// standard error.
bool DesktopAnswers(Platform platform);
// The same for the X display, keeping the connection that answered, which the caller then owns
// (xcb_disconnect); nullptr, with the line said, when it does not answer.
xcb_connection_t* X11DisplayAnswering();

}  // namespace mxq
