// The three hosts of the X11 saver, one row each: what its windows are, whose input they take,
// and what the saver does after a map, a resize, a move or an exposure. The saver's functions
// read a host's row, never the host itself.
#pragma once

namespace mxq {

enum class X11Host {
  // A daemon's window: one scene at the window's size, followed as the window is resized. The
  // saver never maps, moves, resizes or grabs it and takes no input: the daemon owns the end, by
  // SIGTERM or by destroying the window, which ends the run quietly.
  kDaemonWindow,
  // Its own windows, above everything: a black override-redirect window on every monitor, once
  // shown in the composite overlay window. The grabs come before the windows map; the keys, the
  // buttons and the pointer go to the run's Ending.
  kOwnWindows,
  // Its own windows behind the setup dialog: managed (full screen, the dialog transient for the
  // first), the pointer as it is and no input of their own: the dialog has it.
  kBehindDialog,
};

// What an exposure does to the picture.
enum class ExposedDraw {
  kRestart,          // the server filled the exposed areas black: the scene starts anew
  kRestartOnBlack,   // the background may be any colour: one black fill, and the scene anew
  kWholeAtNextTick,  // black as the server left it, until the next tick shows the picture whole
};

// What a new scene (a new size) shows first.
enum class NewScene {
  kServerBlack,  // the server shows the window black itself (its background, bit gravity Forget)
  kBlackFill,    // one black fill of the whole window
  kWhite,        // a paint ends before the wipe and the swarm anew: the first tick wipes it
};

struct HostRules {
  bool ownWindows;       // one window of its own per monitor; else the daemon's window
  bool input;            // grabs held before it shows, the pointer hidden, input to the Ending
  bool managed;          // a window manager's: full screen asked, its close ends the run, its minimise undone
  bool raises;           // raised again when another program's window covers it
  bool redrawWhenShown;  // drawn again at once when it comes back into view (mapped, uncovered)
  ExposedDraw exposed;
  NewScene newScene;
};

constexpr HostRules RulesOf(X11Host host) {
  switch (host) {
    case X11Host::kDaemonWindow:
      return {false, false, false, false, true, ExposedDraw::kRestartOnBlack, NewScene::kBlackFill};
    case X11Host::kOwnWindows:
      return {true, true, false, true, false, ExposedDraw::kRestart, NewScene::kServerBlack};
    case X11Host::kBehindDialog:
      return {true, false, true, false, false, ExposedDraw::kWholeAtNextTick, NewScene::kWhite};
  }
  return {};
}

}  // namespace mxq
