// The program's own lines on standard error, and the one place that writes them: "mxq: " and
// one line, whatever the values quoted in it hold. A newline, an escape or any other control
// byte in a value (a window id, a display name from the environment) is written escaped, so that
// one message stays one line in a terminal or in a daemon's log (xscreensaver copies a saver's
// standard error into its own).
#pragma once

#include <string>
#include <string_view>

namespace mxq {

// The text as one printable line: \n, \r, \t and \\ for those, \xHH for every other control
// byte (C0, DEL, and C1 written in UTF-8) and for every byte that is not part of well-formed
// UTF-8; everything else as it is.
std::string OneLine(std::string_view text);

// Writes "mxq: " + OneLine(line) + "\n" in one write.
void SayLine(std::string_view line);

// Ends the process at once with SayLine(line) and the exit code: how a run ends when the X
// server or the Wayland compositor is lost, or the platform cannot start. Safe from any thread;
// when two threads see the same end at the same moment, the first says it and the other waits
// for the end.
[[noreturn]] void EndWithOneLine(std::string_view line, int exitCode);

// The two lines of a desktop that went away while the saver ran.
[[noreturn]] void LostTheDisplay();
[[noreturn]] void LostTheCompositor();

}  // namespace mxq
