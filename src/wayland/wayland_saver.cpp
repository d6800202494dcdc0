// The Wayland saver: its outputs, its seat's input, and its tick.
#include "wayland/wayland_saver.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "system/keyboard.h"
#include "system/messages.h"

namespace mxq {

namespace {

// Each listener below is added with the saver itself as its data, so the cast back is exact. The
// saver must therefore outlive the keyboard, the pointer and the pending callback, which its
// destructor gives up first.
WaylandSaver* Saver(void* data) { return static_cast<WaylandSaver*>(data); }

const wl_seat_listener kSeat = {
    [](void* data, wl_seat*, std::uint32_t capabilities) { Saver(data)->Seat(capabilities); },
    [](void*, wl_seat*, const char*) {}};

const wl_keyboard_listener kKeyboard = {
    [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
      // The event hands over the descriptor with any format. Keymap closes it for the one that is
      // read; for the others it is closed here, or each keymap sent would leave one open.
      if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        Saver(data)->Keymap(fd, size);
      } else {
        ::close(fd);
      }
    },
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) { Saver(data)->KeyboardAt(surface); },
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) { Saver(data)->KeyboardLeft(surface); },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
      Saver(data)->Key(key, state);
    },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
       std::uint32_t group) { Saver(data)->Modifiers(depressed, latched, locked, group); },
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};

const wl_pointer_listener kPointer = {
    [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
      // Wayland's fixed-point numbers count in 1/256: a raw 2688 is 10.5 logical pixels.
      Saver(data)->PointerAt(surface, wl_fixed_to_double(x), wl_fixed_to_double(y), serial);
    },
    [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
      Saver(data)->PointerMoved(wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
      Saver(data)->Button(button, state);
    },
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    // From version 5 on, which is not bound.
    [](void*, wl_pointer*) {}, [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {}, [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {}};

const wl_callback_listener kKeyboardCheck = {
    [](void* data, wl_callback*, std::uint32_t) { Saver(data)->KeyboardChecked(); }};

}  // namespace

// Two round trips are needed: the first binds the globals, which runs the hooks below, and the
// second brings the events of the objects bound in the first. AddOutput dereferences connection_,
// so the hooks may run only once it is assigned.
WaylandSaver::WaylandSaver(const Settings& settings, SaverPlace place, SaverHooks hooks)
    : settings_(settings), place_(place), hooks_(std::move(hooks)) {
  connection_ = std::make_unique<WaylandConnection>(
      WaylandConnection::Hooks{[this](std::uint32_t name, wl_output* output) { AddOutput(name, output); },
                               [this](wl_seat* seat) {
                                 seat_ = seat;
                                 wl_seat_add_listener(seat_, &kSeat, this);
                               },
                               [this](std::uint32_t name) {
                                 // Queued moves and pointerOutput_ hold plain pointers to the
                                 // output, so both are cleared before erase_if destroys it;
                                 // otherwise Act or Button would follow a dangling pointer. Queued
                                 // keys and clicks carry no output and stay.
                                 std::erase_if(outputs_, [&](const auto& output) {
                                   if (output->Name() != name) return false;
                                   if (pointerOutput_ == output.get()) pointerOutput_ = nullptr;
                                   std::erase_if(inputs_, [&](const Input& i) { return i.output == output.get(); });
                                   layoutChanged_ = true;
                                   return true;
                                 });
                               }});
  connection_->Roundtrip();  // the globals bound
  const WaylandGlobals& globals = connection_->Globals();
  if (globals.compositor == nullptr || globals.shm == nullptr ||
      (globals.layerShell == nullptr && globals.wmBase == nullptr)) {
    throw Exception(
        "the Wayland compositor offers no surface for a screen saver (wl_compositor, wl_shm, "
        "and zwlr_layer_shell_v1 or xdg_wm_base)");
  }
  if (globals.layerShell == nullptr) {
    SayLine("the compositor has no layer shell (zwlr_layer_shell_v1): full-screen windows instead");
  }
  if (place_ == SaverPlace::kAboveAll) ending_.Watch();
  // The outputs' descriptions, and with them the surfaces.
  connection_->Roundtrip();
  Act();
  // Painted otherwise comes from an output's own hook, so with none nobody would call it.
  if (outputs_.empty()) hooks_.Painted();  // no output to ask for a picture
}

bool WaylandSaver::WantsTicks() const {
  // One output that asks is enough, and Tick then goes to them all.
  return !Ended() &&
         std::any_of(outputs_.begin(), outputs_.end(), [](const auto& output) { return output->WantsTicks(); });
}

// The outputs hold a reference to the connection, and the keyboard, pointer and callback are
// proxies on it, so the connection goes last. The seat is the connection's own and is not released
// here.
WaylandSaver::~WaylandSaver() {
  // Everything made on the connection, before it goes.
  outputs_.clear();
  if (keyboardCheck_ != nullptr) wl_callback_destroy(keyboardCheck_);
  if (keyboard_ != nullptr) wl_keyboard_release(keyboard_);
  if (pointer_ != nullptr) wl_pointer_release(pointer_);
  connection_.reset();
}

// outputsMade_ only counts up, so a number is not used again: after outputs 0 and 1, with 0
// unplugged, the next one is 2. The owner's hooks capture the saver, which destroys its outputs
// before itself.
void WaylandSaver::AddOutput(std::uint32_t name, wl_output* output) {
  WaylandOutput::Owner owner{*connection_,
                             settings_,
                             place_,
                             [this] { Close(); },
                             [this](const char* message) { hooks_.Fail(message); },
                             [this] { hooks_.Painted(); },
                             [this] { layoutChanged_ = true; }};
  layoutChanged_ = true;
  outputs_.push_back(std::make_unique<WaylandOutput>(std::move(owner), name, output, outputsMade_++));
}

void WaylandSaver::ReadAvailable() {
  connection_->ReadAvailable();
  Act();
}

void WaylandSaver::Act() {
  // Moves are queued in surface coordinates and turned into desktop ones only below, so the sizes
  // and scales of this read must be in place first.
  for (const auto& output : outputs_) output->Settle();  // the sizes the positions are read in
  // After a change of outputs only the last position counts, as the origin anew.
  const Input* lastMove = nullptr;
  for (const Input& input : inputs_) lastMove = input.kind == Input::Kind::kMove ? &input : lastMove;
  // Rebase comes before the queue is replayed, so that the one move let through sets the new
  // origin and does not count as a movement from the old place.
  if (layoutChanged_) ending_.Rebase();
  for (const Input& input : inputs_) {
    switch (input.kind) {
      case Input::Kind::kKey:
        ending_.KeyPressed(input.key);
        break;
      case Input::Kind::kLeftPressed:
        ending_.LeftPressed();
        break;
      case Input::Kind::kLeftReleased:
        ending_.LeftReleased(input.inside);
        break;
      case Input::Kind::kMove:
        // With a move to A, a key and a move to B queued in a read that changed the layout, A is
        // dropped, the key is handled and B is passed on. Without a change each move counts.
        if (layoutChanged_ && &input != lastMove) break;
        ending_.PointerAt(input.output->DesktopX(input.x), input.output->DesktopY(input.y));
        break;
    }
  }
  inputs_.clear();
  layoutChanged_ = false;
}

// Reading comes first because it can end the run, and the outputs must not draw after that. The
// flush at the end sends what their ticks asked for.
void WaylandSaver::Tick() {
  ReadAvailable();      // what came since the last tick: frames done, input, outputs
  if (Ended()) return;  // nothing drawn after the end
  for (const auto& output : outputs_) output->Tick();
  connection_->Flush();
}

// The event gives the whole set of capabilities, not a change, so it is compared with what is
// held: the same set sent twice does nothing.
void WaylandSaver::Seat(std::uint32_t capabilities) {
  if (place_ != SaverPlace::kAboveAll) return;  // input is the dialog's
  // Keyboards and pointers come and go (a virtual keyboard exists only while it types).
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (keyboard && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kKeyboard, this);
  } else if (!keyboard && keyboard_ != nullptr) {
    wl_keyboard_release(keyboard_);
    keyboard_ = nullptr;
    // With the keyboard gone there is no focus to lose: a check still pending finds keyboard_ null
    // and does not end the run.
    keyboardHere_ = false;
  }
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (pointer && pointer_ == nullptr) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointer, this);
  } else if (!pointer && pointer_ != nullptr) {
    wl_pointer_release(pointer_);
    pointer_ = nullptr;
    // Moves are ignored and a release counts as outside until a new pointer enters one of the
    // surfaces.
    pointerOutput_ = nullptr;
  }
}

// The mapping stays valid after the descriptor is closed. If it fails, as it does for a size of 0,
// the keymap in use is kept.
void WaylandSaver::Keymap(int fd, std::uint32_t size) {
  void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (text == MAP_FAILED) return;
  // The length stops at the terminating zero, or at size if there is none, so nothing past the
  // mapping is read.
  keys_.UseKeymapText({static_cast<const char*>(text), ::strnlen(static_cast<const char*>(text), size)});
  ::munmap(text, size);
}

void WaylandSaver::KeyboardAt(wl_surface* surface) {
  keyboardHere_ = std::any_of(outputs_.begin(), outputs_.end(), [&](const auto& o) { return o->Surface() == surface; });
}

// Losing the focus does not end the run yet. The compositor answers the sync after the events it
// sent before, so if it hands the keyboard straight back, KeyboardAt has set keyboardHere_ again
// by the time KeyboardChecked runs.
void WaylandSaver::KeyboardLeft(wl_surface*) {
  if (!keyboardHere_ || place_ != SaverPlace::kAboveAll) return;
  keyboardHere_ = false;
  // One check at a time: a further loss while one is pending is decided by that one.
  if (keyboardCheck_ != nullptr) return;
  keyboardCheck_ = connection_->Sync();
  wl_callback_add_listener(keyboardCheck_, &kKeyboardCheck, this);
}

void WaylandSaver::KeyboardChecked() {
  // A callback fires once. It is cleared so that the next loss can start a new check.
  wl_callback_destroy(keyboardCheck_);
  keyboardCheck_ = nullptr;
  if (keyboardHere_ || keyboard_ == nullptr || Ended()) return;
  SayLine("another window took the keyboard: the saver ends");
  Close();
}

void WaylandSaver::Key(std::uint32_t key, std::uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  // Wayland sends evdev codes and XKB's are 8 higher: Escape, 1, is looked up as 9. The lookup is
  // made now, with the modifiers as they stand at this key, not when Act runs.
  if (place_ == SaverPlace::kAboveAll) inputs_.push_back({Input::Kind::kKey, keys_.KindOf(key + 8)});  // XKB codes
}

void WaylandSaver::Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                             std::uint32_t group) {
  keys_.SetModifiers(depressed, latched, locked, group);
}

void WaylandSaver::PointerAt(wl_surface* surface, double x, double y, std::uint32_t enterSerial) {
  // A surface that is none of the outputs' leaves this null, and PointerMoved then drops the
  // position.
  pointerOutput_ = nullptr;
  for (const auto& output : outputs_) {
    if (output->Surface() == surface) pointerOutput_ = output.get();
  }
  // The cursor has to be set anew on each enter, and the compositor takes it only with that
  // enter's serial; a null surface hides it.
  wl_pointer_set_cursor(pointer_, enterSerial, nullptr, 0, 0);  // hidden over the saver
  // An enter carries a position but no motion event need follow, so it is noted as a move itself.
  PointerMoved(x, y);
}

void WaylandSaver::PointerMoved(double x, double y) {
  if (pointerOutput_ == nullptr) return;
  pointerX_ = x;
  pointerY_ = y;
  if (place_ == SaverPlace::kAboveAll) inputs_.push_back({Input::Kind::kMove, {}, false, pointerOutput_, x, y});
}

// Button events carry no position, so the last one noted is used. Inside is settled here and not
// in Act, because a later move in the same read would overwrite pointerX_ and pointerY_.
void WaylandSaver::Button(std::uint32_t button, std::uint32_t state) {
  if (button != BTN_LEFT) return;
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
    inputs_.push_back({Input::Kind::kLeftPressed});
  } else {
    inputs_.push_back(
        {Input::Kind::kLeftReleased, {}, pointerOutput_ != nullptr && pointerOutput_->Inside(pointerX_, pointerY_)});
  }
}

// Only a flag is set, since this runs inside event callbacks whose objects are still in use; the
// loop learns of it through Ended. Behind the dialog it does nothing.
void WaylandSaver::Close() {
  if (place_ == SaverPlace::kAboveAll) closed_ = true;
}

}  // namespace mxq
