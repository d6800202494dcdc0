// The rule that ends a saver.
#include "core/ending.h"

#include "core/integer_text.h"

namespace mxq {

void Ending::Watch() {
  if (watching_) return;
  watching_ = true;
  MouseOrigin.reset();
}

void Ending::Rebase() {
  // Before Watch the origin stays (0, 0), so PointerAt(5, 0) would end the saver.
  if (watching_) MouseOrigin.reset();
}

bool Ending::KeyPressed(Key key) { return key == Key::kCharacter && End(); }

bool Ending::LeftPressed() {
  leftPressed_ = true;
  return false;
}

bool Ending::LeftReleased(bool inside) {
  const bool click = leftPressed_ && inside;
  // Cleared even on a release outside, so that press cannot pair with a later release inside.
  leftPressed_ = false;
  return click && End();
}

bool Ending::PointerAt(int x, int y) {
  const Point16 at{Low16(x), Low16(y)};
  if (!MouseOrigin) {  // not yet seen
    MouseOrigin = at;
    return false;
  }
  return at != *MouseOrigin && End();
}

// Callers put this last after &&, since calling it latches ended_; only the first call returns
// true.
bool Ending::End() {
  if (ended_) return false;
  ended_ = true;
  return true;
}

}  // namespace mxq
