// Which pressed keys end the saver, through a real keymap (US, as xkbcommon compiles it from
// its rules): the one rule for X11 and Wayland.
#include "system/keyboard.h"

#include <gtest/gtest.h>

#include <memory>

namespace mxq {
namespace {

// xkbcommon's keycodes are the kernel's plus 8.
constexpr xkb_keycode_t Key(int evdev) { return static_cast<xkb_keycode_t>(evdev + 8); }
// Kernel codes, which Key() turns into xkbcommon's: left Shift, 42, becomes 50.
constexpr int kLeftShift = 42, kLeftControl = 29, kNumLock = 69;

struct KeyCase {
  const char* name;
  int held;  // a modifier held, or 0
  int key;
  Ending::Key kind;
};

class XkbKeysTest : public ::testing::TestWithParam<KeyCase> {
 protected:
  // Each case builds its own keymap and state, so a modifier pressed in one case is not still down
  // in the next. The layout is named outright, so the machine's own keyboard layout does not
  // decide the result.
  void SetUp() override {
    const xkb_rule_names us{"evdev", "pc105", "us", "", ""};
    keymap_.reset(xkb_keymap_new_from_names(context_.get(), &us, XKB_KEYMAP_COMPILE_NO_FLAGS));
    ASSERT_NE(keymap_, nullptr) << "the keymap compiles (xkb-data)";
    state_.reset(xkb_state_new(keymap_.get()));
  }

  std::unique_ptr<xkb_context, void (*)(xkb_context*)> context_{xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                xkb_context_unref};
  // Starts null with its deleter in place and is filled in SetUp, where a failed compile can be
  // reported by an assertion.
  std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap_{nullptr, xkb_keymap_unref};
  std::unique_ptr<xkb_state, void (*)(xkb_state*)> state_{nullptr, xkb_state_unref};
};

TEST_P(XkbKeysTest, OnlyKeysThatYieldACharacterTabAndDeleteExcepted) {
  // The modifier goes down and is never released, so it still acts when KeyOf looks the key up.
  // The tested key is not fed into the state itself. With Num Lock pressed first, keypad key 79
  // yields a digit; without it the same key would only move the cursor.
  if (GetParam().held != 0) xkb_state_update_key(state_.get(), Key(GetParam().held), XKB_KEY_DOWN);
  EXPECT_EQ(KeyOf(state_.get(), Key(GetParam().key)), GetParam().kind);
}

// Enter, Escape, Backspace and Control with a letter yield control characters and still count as
// characters. Tab and Delete yield one too but have kinds of their own, with Shift or from the
// keypad as well. Keys that yield no text are kNone.
INSTANTIATE_TEST_SUITE_P(Keys, XkbKeysTest,
                         ::testing::Values(KeyCase{"letter", 0, 30, Ending::Key::kCharacter},
                                           KeyCase{"shifted_letter", kLeftShift, 30, Ending::Key::kCharacter},
                                           KeyCase{"control_letter", kLeftControl, 30, Ending::Key::kCharacter},
                                           KeyCase{"space", 0, 57, Ending::Key::kCharacter},
                                           KeyCase{"enter", 0, 28, Ending::Key::kCharacter},
                                           KeyCase{"escape", 0, 1, Ending::Key::kCharacter},
                                           KeyCase{"backspace", 0, 14, Ending::Key::kCharacter},
                                           KeyCase{"tab", 0, 15, Ending::Key::kTab},
                                           KeyCase{"shift_tab", kLeftShift, 15, Ending::Key::kTab},
                                           KeyCase{"delete", 0, 111, Ending::Key::kDelete},
                                           KeyCase{"keypad_delete", 0, 83, Ending::Key::kDelete},
                                           KeyCase{"keypad_digit_with_num_lock", kNumLock, 79, Ending::Key::kCharacter},
                                           KeyCase{"shift_alone", 0, kLeftShift, Ending::Key::kNone},
                                           KeyCase{"function_key", 0, 59, Ending::Key::kNone},
                                           KeyCase{"arrow", 0, 103, Ending::Key::kNone}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mxq
