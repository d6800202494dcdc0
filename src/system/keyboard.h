// The keyboard as xkbcommon knows it, for both savers: the keymap that the display gives (again
// whenever it changes), its state, and the one rule for which pressed key ends the saver.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/ending.h"

namespace mxq {

// Tab (and Shift+Tab) and Delete yield no ending character; any other key that yields text does.
Ending::Key KeyOf(xkb_state* state, xkb_keycode_t key);

class Keyboard {
 public:
  // The context that keymaps are made in, made on first use.
  xkb_context* Context();
  // The keymap from now on, with a state of its own (no modifiers held); null keeps the one it
  // has. Takes the reference.
  void UseKeymap(xkb_keymap* keymap);
  // The same from a keymap's text (XKB_KEYMAP_FORMAT_TEXT_V1); false when it does not compile.
  bool UseKeymapText(std::string_view text);

  // The modifiers and the group, as the display reports them.
  void SetModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  // The key's kind (XKB keycodes); without a keymap every key counts as one that yields a character.
  Ending::Key KindOf(xkb_keycode_t key) const;

 private:
  template <typename T, void (*Unref)(T*)>
  struct Unreffer {
    void operator()(T* p) const { Unref(p); }
  };
  std::unique_ptr<xkb_context, Unreffer<xkb_context, xkb_context_unref>> context_;
  std::unique_ptr<xkb_keymap, Unreffer<xkb_keymap, xkb_keymap_unref>> keymap_;
  std::unique_ptr<xkb_state, Unreffer<xkb_state, xkb_state_unref>> state_;
};

}  // namespace mxq
