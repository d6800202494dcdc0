// The key's kind from its symbol and its text; the keymap and state owned.
#include "system/keyboard.h"

namespace mxq {

Ending::Key KeyOf(xkb_state* state, xkb_keycode_t key) {
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state, key);
  if (symbol == XKB_KEY_Tab || symbol == XKB_KEY_ISO_Left_Tab) return Ending::Key::kTab;
  // Tab and Delete are sorted out before the text is asked for, since both yield a control
  // character and would count as text.
  if (symbol == XKB_KEY_Delete || symbol == XKB_KEY_KP_Delete) return Ending::Key::kDelete;
  char text[16];
  // The call returns the text's length without its end mark; a lone Shift gives 0 and so kNone.
  return xkb_state_key_get_utf8(state, key, text, sizeof text) > 0 ? Ending::Key::kCharacter : Ending::Key::kNone;
}

xkb_context* Keyboard::Context() {
  if (!context_) context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  return context_.get();
}

void Keyboard::UseKeymap(xkb_keymap* keymap) {
  if (keymap == nullptr) return;
  // Made before anything is replaced: if it fails, the old keymap and state stay together and the
  // reference just taken is released.
  xkb_state* state = xkb_state_new(keymap);
  if (state == nullptr) {
    xkb_keymap_unref(keymap);
    return;
  }
  state_.reset(state);  // before the keymap it holds a reference to
  keymap_.reset(keymap);
}

bool Keyboard::UseKeymapText(std::string_view text) {
  if (Context() == nullptr) return false;
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(context_.get(), text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
  UseKeymap(keymap);
  // Only compared with null, as UseKeymap has taken over the reference and may have dropped it.
  return keymap != nullptr;
}

void Keyboard::SetModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  // The zeros are the depressed and latched layouts; the group goes in as the locked one. Before
  // the first keymap the report is dropped.
  if (state_) xkb_state_update_mask(state_.get(), depressed, latched, locked, 0, 0, group);
}

Ending::Key Keyboard::KindOf(xkb_keycode_t key) const {
  return state_ ? KeyOf(state_.get(), key) : Ending::Key::kCharacter;
}

}  // namespace mxq
