// Which desktop the saver speaks to, and whether that desktop answers, decided before the
// toolkit starts (which would wait for an answer without end, or abort).
#pragma once

namespace mxq {

enum class Platform { kXcb, kWayland, kOther };

// For the toolkit: Wayland where a Wayland session runs, X11 elsewhere (and under XWayland when
// the user asks for xcb); the user's own choice of a Qt platform stands. (A hosted saver speaks
// X11 itself, whatever the session.)
Platform ChoosePlatform();

// Whether the X display or the Wayland compositor answers a first request within a few seconds.
// When it does not (none there, or one that accepts and never answers), says so in one line on
// standard error.
bool DesktopAnswers(Platform platform);

}  // namespace mxq
