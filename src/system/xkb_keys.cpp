// The key's kind from its symbol and its text.
#include "system/xkb_keys.h"

namespace mxq {

Ending::Key KeyOf(xkb_state* state, xkb_keycode_t key) {
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state, key);
  if (symbol == XKB_KEY_Tab || symbol == XKB_KEY_ISO_Left_Tab) return Ending::Key::kTab;
  if (symbol == XKB_KEY_Delete || symbol == XKB_KEY_KP_Delete) return Ending::Key::kDelete;
  char text[16];
  return xkb_state_key_get_utf8(state, key, text, sizeof text) > 0 ? Ending::Key::kCharacter : Ending::Key::kNone;
}

}  // namespace mxq
