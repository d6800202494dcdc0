// The one rule that ends a saver, whatever host shows it: the first key that yields a character
// (Tab and Delete excepted: they move the focus and edit, and yield none), a left click (pressed
// on the saver and released inside one of its surfaces), or a pointer that moves away from where
// it was first seen. One Ending serves every surface of a run, so a monitor that comes or goes
// keeps the pointer's first position.
//
// Positions are physical pixels of the whole desktop, each coordinate kept as a 16-bit signed
// number (a move of one pixel counts on every monitor, whatever its scale).
#pragma once

#include <optional>

#include "core/rect.h"

namespace mxq {

class Ending {
 public:
  enum class Key {
    kCharacter,  // yields a character: ends the saver
    kTab,        // Tab or Shift+Tab
    kDelete,     // yields a character on some platforms, but is an editing key
    kNone,       // modifiers, function keys, arrows, ...
  };

  // Starts watching the pointer: its next position is only recorded. Once per run; later calls
  // keep the position already seen. Until then the origin is (0, 0).
  void Watch();

  // The desktop's pixels moved under the pointer (a change of monitors or outputs, which moves no
  // pointer): its next position is only recorded, as its origin anew.
  void Rebase();

  // Each says whether the saver ends now. Once it has ended, every later event says no.
  bool KeyPressed(Key key);
  bool LeftPressed();
  bool LeftReleased(bool inside);
  bool PointerAt(int x, int y);

  bool Ended() const { return ended_; }

  // The pointer's first position: none while it is not yet seen (after Watch), (0, 0) before
  // the watch.
  std::optional<Point16> MouseOrigin = Point16{0, 0};

 private:
  bool End();

  bool watching_ = false;
  bool leftPressed_ = false;
  bool ended_ = false;
};

}  // namespace mxq
