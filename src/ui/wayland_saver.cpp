// The Wayland saver: its globals, its outputs' surfaces and buffers, and its input.
#include "ui/wayland_saver.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/bitmap.h"
#include "core/errors.h"
#include "core/random.h"
#include "core/rect.h"
#include "core/saver_frame.h"
#include "core/swarm.h"
#include "ui/application.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace mxq {

namespace {

// A wl_shm buffer that holds a whole frame, and, while Buffer draws in the other one, where it
// differs from the newest picture.
struct Slot {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  std::size_t bytes = 0;
  bool busy = false;     // the compositor holds it
  RectSet<32> stale;

  // Leaves an empty Slot behind, so a second call does nothing, and a slot that Remake filled only
  // halfway can be released as well. Buffer must have let go of the pixels before.
  void Release() {
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    if (pixels != nullptr) ::munmap(pixels, bytes);
    *this = Slot{};
  }
};

// Frames that may go without a frame callback before an output's swarm rests.
constexpr int kRestAfterTicks = 10;

}  // namespace

struct WaylandSaver::Output {
  // The stream number keeps outputs made at the same moment apart: streams 0 and 1 give different
  // seeds even when the time of day reads the same. random is declared before swarm, which takes
  // it at construction; the two must keep that order.
  Output(WaylandSaver& owner, std::uint32_t name, wl_output* output, std::uint64_t stream)
      : owner(owner),
        name(name),
        output(output),
        random([stream] { return TimeOfDaySeed() + stream * 0x9E3779B97F4A7C15ull; }),
        swarm(owner.GetSettings(), random) {}
  ~Output();

  void MakeSurface();
  void Configure(int logicalWidth, int logicalHeight);
  void Resize();
  void Remake();
  void Step();
  void Present();
  bool DrawInAFreeFrame();

  WaylandSaver& owner;
  std::uint32_t name;
  wl_output* output;
  int x = 0;  // the output's place in the desktop, logical pixels
  int y = 0;
  int scale = 1;
  int modeWidth = 0;  // physical pixels
  int modeHeight = 0;
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wp_viewport* viewport = nullptr;
  wp_fractional_scale_v1* fractional = nullptr;
  // For example, 180 stands for a scale of 1.5.
  std::uint32_t fractionalScale = 0;  // the compositor's preferred scale in 120ths; 0: none given
  // Zero until the first configure event that carries a size; Remake does nothing as long as it
  // is.
  int width = 0;  // the surface's size, logical pixels
  int height = 0;
  RandomGenerator random;
  Swarm swarm;
  // Owns none of the memory it draws in, which belongs to a Slot. It has to be emptied before that
  // slot is released.
  Bitmap Buffer;
  // Buffer draws in one of these, the compositor shows the other: the frame exists twice.
  std::array<Slot, 2> frames;
  std::size_t drawing = 0;  // the one Buffer draws in
  // Set from the commit in Present until the compositor answers in kFrame. While it is set,
  // Present commits nothing.
  wl_callback* frameCallback = nullptr;
  // Step calls since the last commit that still has no answer.
  int waitingTicks = 0;
};

namespace {

// The listeners: each hands its event to the saver or the output it was given.
WaylandSaver* Saver(void* data) { return static_cast<WaylandSaver*>(data); }
WaylandSaver::Output* OutputOf(void* data) { return static_cast<WaylandSaver::Output*>(data); }

const wl_registry_listener kRegistry = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
      Saver(data)->Global(registry, name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) { Saver(data)->GlobalGone(name); }};

// Geometry, mode and scale events only store their values; the done event that follows acts on
// them together, so that no surface is built from half a description.
const wl_output_listener kOutput = {
    [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t, const char*,
       const char*, std::int32_t) {
      OutputOf(data)->x = x;
      OutputOf(data)->y = y;
    },
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
      // An output may list modes that it is not using; those are skipped.
      if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
      OutputOf(data)->modeWidth = width;
      OutputOf(data)->modeHeight = height;
    },
    [](void* data, wl_output*) {  // done: the output is described, or its description changed
      WaylandSaver::Output& output = *OutputOf(data);
      if (output.surface == nullptr) {
        output.MakeSurface();
      } else {
        output.Resize();
      }
    },
    [](void* data, wl_output*, std::int32_t factor) { OutputOf(data)->scale = factor > 0 ? factor : 1; },
    [](void*, wl_output*, const char*) {},   // name, from version 4 on
    [](void*, wl_output*, const char*) {}};  // description, from version 4 on

// Both slots have the same listener data, the Output, so the slot is found by its buffer.
const wl_buffer_listener kBuffer = {[](void* data, wl_buffer* buffer) {
  for (Slot& slot : OutputOf(data)->frames) {
    if (slot.buffer == buffer) slot.busy = false;
  }
}};

// Draws nothing itself. It opens the way for the next Present, and the zeroed count wakes a
// resting swarm at the next tick.
const wl_callback_listener kFrame = {[](void* data, wl_callback* callback, std::uint32_t) {
  WaylandSaver::Output& output = *OutputOf(data);
  wl_callback_destroy(callback);
  output.frameCallback = nullptr;
  output.waitingTicks = 0;
}};

// The scale may come before the surface has a size. It is kept then, and the Remake that follows
// the configure uses it.
const wp_fractional_scale_v1_listener kFractionalScale = {
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
      WaylandSaver::Output& output = *OutputOf(data);
      output.fractionalScale = scale;
      output.Resize();
    }};

const zwlr_layer_surface_v1_listener kLayerSurface = {
    [](void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
      // Acknowledged first: Configure may run through to a commit in Present, and that commit has
      // to come after the acknowledgement.
      zwlr_layer_surface_v1_ack_configure(surface, serial);
      OutputOf(data)->Configure(static_cast<int>(width), static_cast<int>(height));
    },
    [](void* data, zwlr_layer_surface_v1*) { OutputOf(data)->owner.End(); }};

const xdg_wm_base_listener kWmBase = {[](void*, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}};

// Ends a configure sequence. The size came just before in the toplevel's own event, which stored
// it in width and height; here it takes effect.
const xdg_surface_listener kXdgSurface = {[](void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  WaylandSaver::Output& output = *OutputOf(data);
  output.Configure(output.width, output.height);
}};

const xdg_toplevel_listener kToplevel = {
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
      WaylandSaver::Output& output = *OutputOf(data);
      // No size given: the output's, as full screen is.
      output.width = width > 0 ? width : output.modeWidth / output.scale;
      // A mode 2160 pixels high at scale 2 gives 1080. With no mode known the result is 0, which
      // Configure turns away.
      output.height = height > 0 ? height : output.modeHeight / output.scale;
    },
    [](void* data, xdg_toplevel*) { OutputOf(data)->owner.End(); },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},  // bounds, from version 4 on
    [](void*, xdg_toplevel*, wl_array*) {}};                   // capabilities, from version 5 on

const wl_seat_listener kSeat = {
    [](void* data, wl_seat*, std::uint32_t capabilities) { Saver(data)->Seat(capabilities); },
    [](void*, wl_seat*, const char*) {}};

const wl_keyboard_listener kKeyboard = {
    [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
      // The descriptor is the receiver's to close whatever the format; Keymap closes it in the
      // other case.
      if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        Saver(data)->Keymap(fd, size);
      } else {
        ::close(fd);
      }
    },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
      Saver(data)->Key(key, state);
    },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
       std::uint32_t group) { Saver(data)->Modifiers(depressed, latched, locked, group); },
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};

// Positions come as 24.8 fixed-point numbers relative to the surface. The enter event also brings
// the serial that setting the cursor requires.
const wl_pointer_listener kPointer = {
    [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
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

// Which output's surface the pointer is over.
WaylandSaver::Output* OutputWithSurface(const std::vector<std::unique_ptr<WaylandSaver::Output>>& outputs,
                                        const wl_surface* surface) {
  for (const auto& output : outputs) {
    if (output->surface == surface) return output.get();
  }
  // PointerMoved ignores positions as long as there is no output for them.
  return nullptr;
}

}  // namespace


// The order matters. The frame callback goes first, so that kFrame cannot be called with a dead
// Output. The objects that give the surface its role and its extras go before the surface itself,
// and the toplevel before its xdg_surface, as the protocols ask.
WaylandSaver::Output::~Output() {
  if (frameCallback != nullptr) wl_callback_destroy(frameCallback);
  Buffer.SetSize(0, 0);  // before the memory it draws in goes
  for (Slot& slot : frames) slot.Release();
  if (fractional != nullptr) wp_fractional_scale_v1_destroy(fractional);
  if (viewport != nullptr) wp_viewport_destroy(viewport);
  if (layer != nullptr) zwlr_layer_surface_v1_destroy(layer);
  if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
  if (xdgSurface != nullptr) xdg_surface_destroy(xdgSurface);
  if (surface != nullptr) wl_surface_destroy(surface);
  // The Output owns the wl_output that Global bound for it.
  wl_output_destroy(output);
}

// Runs once per output, at its first done event. It ends with no buffer attached: the compositor
// answers with a size, and the path through Configure, Resize and Remake makes and shows the first
// frame.
void WaylandSaver::Output::MakeSurface() {
  surface = wl_compositor_create_surface(owner.Compositor());
  // Both or neither: a fractional scale needs the viewport to map the buffer to the surface's
  // size, as the buffer scale is a whole number.
  if (owner.Viewporter() != nullptr && owner.FractionalScales() != nullptr) {
    viewport = wp_viewporter_get_viewport(owner.Viewporter(), surface);
    fractional = wp_fractional_scale_manager_v1_get_fractional_scale(owner.FractionalScales(), surface);
    wp_fractional_scale_v1_add_listener(fractional, &kFractionalScale, this);
  }
  if (owner.Layers() != nullptr) {
    const bool above = owner.GetMode() == Mode::kSaver;
    layer = zwlr_layer_shell_v1_get_layer_surface(
        owner.Layers(), surface, output, above ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM,
        "mxq");
    zwlr_layer_surface_v1_add_listener(layer, &kLayerSurface, this);
    // Anchored to all four edges and with no size requested, the surface gets its size from the
    // compositor in the configure event.
    zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);  // over panels too
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer, above ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  } else {
    xdgSurface = xdg_wm_base_get_xdg_surface(owner.Toplevels(), surface);
    xdg_surface_add_listener(xdgSurface, &kXdgSurface, this);
    toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevel, this);
    xdg_toplevel_set_title(toplevel, "Patterns");
    xdg_toplevel_set_app_id(toplevel, "org.mxq.mxq");
    xdg_toplevel_set_fullscreen(toplevel, output);
  }
  wl_surface_commit(surface);  // the first commit, without a buffer: asks for a configure
  // Requests wait in libwayland's own buffer until flushed; the compositor cannot answer the
  // commit before it has it.
  owner.Flush();
}

void WaylandSaver::Output::Configure(int logicalWidth, int logicalHeight) {
  // A size of zero means that the compositor leaves the choice to the client. The last good size
  // stays.
  if (logicalWidth <= 0 || logicalHeight <= 0) return;
  width = logicalWidth;
  height = logicalHeight;
  Resize();
}

// Buffer and the buffers anew at the surface's size in physical pixels, black, the scene reset.
// Runs inside libwayland's dispatch, which no exception may cross: a failure is reported from
// the event loop, and the output shows nothing.
void WaylandSaver::Output::Resize() {
  try {
    Remake();
  } catch (const std::exception& error) {
    // Buffer lets go first, as it draws in the slots' memory. Without pixels Step returns at once;
    // a later event that leads to Resize tries again, since the empty Buffer no longer matches the
    // wanted size.
    Buffer.SetSize(0, 0);
    for (Slot& slot : frames) slot.Release();
    owner.ReportLater(error.what());
  }
}

void WaylandSaver::Output::Remake() {
  // Scale and output events can get here before the first configure.
  if (width <= 0 || height <= 0) return;
  // The physical pixels: by the fractional scale where one is given, else the integer one.
  const bool byViewport = viewport != nullptr && fractionalScale != 0;
  // Adding 60 before dividing by 120 rounds to the nearest pixel, halves up. A width of 1707 at
  // 150 (1.25) is 2133.75 pixels: (256050 + 60) / 120 gives 2134.
  const int pixelsWide = byViewport ? static_cast<int>((width * fractionalScale + 60) / 120) : width * scale;
  const int pixelsHigh = byViewport ? static_cast<int>((height * fractionalScale + 60) / 120) : height * scale;
  // Events that leave the pixel size as it was must not restart the running scene.
  if (Buffer.Width() == pixelsWide && Buffer.Height() == pixelsHigh) return;
  Buffer.SetSize(0, 0);
  for (Slot& slot : frames) slot.Release();
  // Four bytes a pixel and no padding: 1920 x 1080 takes 7680 bytes a row and 8294400 for a frame.
  // DrawInAFreeFrame counts on rows following each other without gaps.
  const std::size_t stride = static_cast<std::size_t>(pixelsWide) * 4;
  for (Slot& slot : frames) {
    slot.bytes = stride * static_cast<std::size_t>(pixelsHigh);
    // An anonymous file, since the compositor gets the memory as a descriptor and maps the same
    // pages.
    const int fd = ::memfd_create("mxq-frame", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(slot.bytes)) != 0) {
      if (fd >= 0) ::close(fd);
      throw Exception("Out of system resources");
    }
    void* memory = ::mmap(nullptr, slot.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // mmap reports failure by MAP_FAILED, which is not null. slot.pixels is therefore set only
    // after this check, or Release would try to unmap it.
    if (memory == MAP_FAILED) {
      ::close(fd);
      throw Exception("Out of system resources");
    }
    // Stored before anything else is made, so that when the second slot fails, Resize can still
    // release the first.
    slot.pixels = static_cast<std::uint32_t*>(memory);
    wl_shm_pool* pool = wl_shm_create_pool(owner.Shm(), fd, static_cast<std::int32_t>(slot.bytes));
    slot.buffer = wl_shm_pool_create_buffer(pool, 0, pixelsWide, pixelsHigh, static_cast<std::int32_t>(stride),
                                            WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(slot.buffer, &kBuffer, this);
    // The buffer keeps the pool's memory alive and libwayland has duplicated the descriptor, so
    // both the pool and our descriptor can go. The mapping stays until Release.
    wl_shm_pool_destroy(pool);
    ::close(fd);
  }
  drawing = 0;
  // The memory's length is given in pixels, hence the division by 4.
  Buffer.SetSize(pixelsWide, pixelsHigh, {frames[0].pixels, frames[0].bytes / 4});
  // The second frame has not been drawn in yet. Marking it wholly stale makes the first switch to
  // it copy the complete picture.
  frames[1].stale.Add(Buffer.Bounds());
  if (byViewport) {
    // The viewport's destination alone sets the surface's size here; a buffer scale other than 1
    // would scale a second time.
    wl_surface_set_buffer_scale(surface, 1);
    wp_viewport_set_destination(viewport, width, height);
  } else {
    wl_surface_set_buffer_scale(surface, scale);
  }
  WipeBuffer(Buffer);
  random.Randomize();
  swarm.ResetScene(pixelsWide, pixelsHigh);
  // Present does nothing without changed areas, and the black frame has to be shown whole. If a
  // callback from before the resize is still out, Present returns and a later Step shows it.
  Buffer.MarkAllChanged();
  Present();
}

// One tick of one output: find a frame to draw in, advance the swarm, show the result if the
// compositor is ready for it.
void WaylandSaver::Output::Step() {
  // There are no pixels before the first configure or after a failed Remake.
  if (!Buffer.HasPixels()) return;
  // The count rises only while a callback is out. Ticks 1 to 10 still draw, with their changes
  // piling up in Buffer; from the 11th on, about 110 ms after the commit, the swarm stands still
  // until kFrame resets the count.
  if (frameCallback != nullptr && ++waitingTicks > kRestAfterTicks) return;  // nobody looks: rest
  if (!DrawInAFreeFrame()) return;  // both are the compositor's for now
  // Behind the setup dialog the screen stays black, as on X11: the swarm waits for the saver.
  if (owner.GetMode() == Mode::kSaver) StepFrame(Buffer, owner.GetSettings(), swarm, Buffer.Width(), Buffer.Height());
  // Called behind the dialog too, where it brings out a black frame that Remake could not show at
  // once.
  Present();
}

// Shows the frame Buffer drew in, with damage for what changed since the last one shown, and
// moves Buffer on to the other frame.
void WaylandSaver::Output::Present() {
  Slot& shown = frames[drawing];
  // Nothing is lost by returning here: the changed areas stay in Buffer and go out with the next
  // frame that is shown.
  if (frameCallback != nullptr || Buffer.Changed().empty() || shown.busy) return;
  Slot& other = frames[1 - drawing];
  // The other frame lacks these areas. They must be noted before ClearChanged forgets them, and
  // they add to what is already stale there.
  for (const Rect& area : Buffer.Changed()) other.stale.Add(area);
  wl_surface_attach(surface, shown.buffer, 0, 0);
  for (const Rect& area : Buffer.Changed()) {
    // Damage is given in buffer pixels, the coordinates Buffer itself uses, so no scale comes in.
    // right and bottom lie just outside the area, which makes the differences its width and
    // height.
    wl_surface_damage_buffer(surface, area.left, area.top, area.right - area.left, area.bottom - area.top);
  }
  Buffer.ClearChanged();
  // From the commit on the compositor may read this memory, so nothing may draw in it until
  // kBuffer hears of its release.
  shown.busy = true;
  // Has to be asked for before the commit, which it then belongs to.
  frameCallback = wl_surface_frame(surface);
  wl_callback_add_listener(frameCallback, &kFrame, this);
  wl_surface_commit(surface);
  owner.Flush();
  // If the other frame is still held, Buffer stays where it is and the next Step tries again.
  DrawInAFreeFrame();
}

// Buffer in a frame that the compositor does not hold, brought up to the newest picture first.
// False when both are held.
bool WaylandSaver::Output::DrawInAFreeFrame() {
  if (!frames[drawing].busy) return true;
  Slot& next = frames[1 - drawing];
  if (next.busy) return false;
  // drawing still names the frame last drawn in, as it changes only at the end. That frame is held
  // by the compositor and is only read here.
  const Slot& newest = frames[drawing];
  for (const Rect& area : next.stale.Rects()) {
    for (int row = area.top; row < area.bottom; ++row) {
      // The index of the row's first pixel: with a width of 1920, an area at left 100 and row 2
      // starts at 2 * 1920 + 100 = 3940.
      const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(Buffer.Width()) + area.left;
      std::memcpy(next.pixels + at, newest.pixels + at, static_cast<std::size_t>(area.right - area.left) * 4);
    }
  }
  next.stale.Clear();
  // Only after the copy, so that the swarm goes on from the newest picture.
  Buffer.SwitchMemory({next.pixels, next.bytes / 4});
  drawing = 1 - drawing;
  return true;
}

WaylandSaver::WaylandSaver(Application& application, const Settings& settings, Mode mode)
    : application_(application), settings_(settings), mode_(mode) {
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) throw Exception("cannot reach the Wayland compositor");
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistry, this);
  // Waits until the compositor has announced its globals, each of which Global has then bound or
  // passed over.
  if (wl_display_roundtrip(display_) < 0) Lost();
  // Checked before the second roundtrip, since that one leads to MakeSurface, which uses these
  // objects without asking.
  if (compositor_ == nullptr || shm_ == nullptr || (layerShell_ == nullptr && wmBase_ == nullptr)) {
    throw Exception("the Wayland compositor offers no surface for a screen saver (wl_compositor, wl_shm, "
                    "and zwlr_layer_shell_v1 or xdg_wm_base)");
  }
  if (layerShell_ == nullptr) {
    std::fprintf(stderr, "mxq: the compositor has no layer shell (zwlr_layer_shell_v1): full-screen windows instead\n");
  }
  // The outputs' descriptions, and with them the surfaces.
  if (wl_display_roundtrip(display_) < 0) Lost();

  // Made after the roundtrips, which read the socket themselves. From here on the Qt event loop
  // says when there is something to read.
  notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Dispatch(); });
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, [this] { application_.Guard([this] { Tick(); }); });
  timer_.start();
}

// Takes things down in the reverse of their dependence: the notifier, so that no more events are
// read; the outputs, whose objects come from the globals; then the globals and the connection.
WaylandSaver::~WaylandSaver() {
  notifier_.reset();
  outputs_.clear();
  if (keyState_ != nullptr) xkb_state_unref(keyState_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (xkb_ != nullptr) xkb_context_unref(xkb_);
  if (keyboard_ != nullptr) wl_keyboard_release(keyboard_);
  if (pointer_ != nullptr) wl_pointer_release(pointer_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (layerShell_ != nullptr) zwlr_layer_shell_v1_destroy(layerShell_);
  if (fractionalScales_ != nullptr) wp_fractional_scale_manager_v1_destroy(fractionalScales_);
  if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
  if (wmBase_ != nullptr) xdg_wm_base_destroy(wmBase_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (display_ != nullptr) {
    // Sends the destroy requests still waiting in the buffer before the connection closes.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
  }
}

void WaylandSaver::Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  const std::string_view kind = interface;
  const auto bind = [&](const wl_interface* type, std::uint32_t highest) {
    // Takes the lower of the version offered and the highest one the listeners here are written
    // for: a wl_output offered at 4 is bound at 3, so its name and description events do not come.
    return wl_registry_bind(registry, name, type, std::min(version, highest));
  };
  if (kind == wl_compositor_interface.name) {
    compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (kind == wl_shm_interface.name) {
    shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (kind == zwlr_layer_shell_v1_interface.name) {
    layerShell_ = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 3));
  } else if (kind == wp_viewporter_interface.name) {
    viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (kind == wp_fractional_scale_manager_v1_interface.name) {
    fractionalScales_ = static_cast<wp_fractional_scale_manager_v1*>(bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (kind == xdg_wm_base_interface.name) {
    wmBase_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    xdg_wm_base_add_listener(wmBase_, &kWmBase, this);
  } else if (kind == wl_seat_interface.name && seat_ == nullptr) {
    // Only the first seat is used. Version 3 is what brings the release requests for keyboard and
    // pointer.
    seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 3));
    wl_seat_add_listener(seat_, &kSeat, this);
  } else if (kind == wl_output_interface.name) {
    auto* output = static_cast<wl_output*>(bind(&wl_output_interface, 3));
    // The Output has no surface yet; its first done event makes one. An output plugged in later
    // takes the same way.
    outputs_.push_back(std::make_unique<Output>(*this, name, output, outputsMade_++));
    // The listener keeps this plain pointer. It stays good when the vector grows, because the
    // Output lives on the heap and only its unique_ptr moves.
    wl_output_add_listener(output, &kOutput, outputs_.back().get());
  }
}

// Gets the name of any global that goes. Names that belong to no output erase nothing.
void WaylandSaver::GlobalGone(std::uint32_t name) {
  std::erase_if(outputs_, [&](const auto& output) {
    if (output->name != name) return false;
    // Cleared before the Output is destroyed, or the next pointer event would use a dead one.
    if (pointerOutput_ == output.get()) pointerOutput_ = nullptr;
    return true;
  });
}

void WaylandSaver::Seat(std::uint32_t capabilities) {
  if (mode_ != Mode::kSaver) return;  // input is the dialog's
  // Keyboards and pointers come and go (a virtual keyboard exists only while it types).
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  // The event repeats the whole set of capabilities at each change, so a keyboard that is already
  // there must not be fetched again.
  if (keyboard && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kKeyboard, this);
  } else if (!keyboard && keyboard_ != nullptr) {
    wl_keyboard_release(keyboard_);
    keyboard_ = nullptr;
  }
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (pointer && pointer_ == nullptr) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointer, this);
  } else if (!pointer && pointer_ != nullptr) {
    wl_pointer_release(pointer_);
    pointer_ = nullptr;
    // No leave event is handled, so the output under the pointer is forgotten here.
    pointerOutput_ = nullptr;
  }
}

void WaylandSaver::Keymap(int fd, std::uint32_t size) {
  void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  // A keymap that cannot be read or compiled leaves the previous one in use.
  if (text == MAP_FAILED) return;
  if (xkb_ == nullptr) xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = xkb_keymap_new_from_string(xkb_, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
  ::munmap(text, size);
  if (keymap == nullptr) return;
  // The old state and keymap go only once the new keymap exists. The new state starts without
  // modifiers; the next Modifiers call fills them in.
  if (keyState_ != nullptr) xkb_state_unref(keyState_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  keyState_ = xkb_state_new(keymap_);
}

void WaylandSaver::Key(std::uint32_t key, std::uint32_t state) {
  // Releases do not count, nor do keys that come before a keymap.
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED || keyState_ == nullptr) return;
  // The A key, 30 in evdev, is 38 in XKB.
  const xkb_keycode_t code = key + 8;  // evdev to XKB
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(keyState_, code);
  // As on X11: Tab moves the focus and Delete edits; every other key with a character ends it.
  if (symbol == XKB_KEY_Tab || symbol == XKB_KEY_ISO_Left_Tab || symbol == XKB_KEY_Delete ||
      symbol == XKB_KEY_KP_Delete) {
    return;
  }
  char text[16];
  // The result is the length of the key's text in bytes. Shift or an arrow key gives 0 and does
  // not end the saver; Escape has a control character and does.
  if (xkb_state_key_get_utf8(keyState_, code, text, sizeof text) > 0) End();
}

void WaylandSaver::Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  // Wayland sends the layout as one group number, which goes in as the locked layout; the
  // depressed and latched layouts stay 0.
  if (keyState_ != nullptr) xkb_state_update_mask(keyState_, depressed, latched, locked, 0, 0, group);
}

void WaylandSaver::PointerAt(wl_surface* surface, double x, double y, std::uint32_t enterSerial) {
  pointerOutput_ = OutputWithSurface(outputs_, surface);
  wl_pointer_set_cursor(pointer_, enterSerial, nullptr, 0, 0);  // hidden over the saver
  // Entering counts as a position too: the first one becomes the origin, a later one at another
  // place ends the saver.
  PointerMoved(x, y);
}

void WaylandSaver::PointerMoved(double x, double y) {
  if (pointerOutput_ == nullptr) return;
  // Desktop coordinates let positions on different outputs be compared: 10 on an output placed at
  // 1920 is 1930.
  const double desktopX = pointerOutput_->x + x;
  const double desktopY = pointerOutput_->y + y;
  // The first position only says where the pointer rested when the surface appeared under it, so
  // it must not end the saver.
  if (!hasOrigin_) {
    hasOrigin_ = true;
    originX_ = desktopX;
    originY_ = desktopY;
  } else if (desktopX != originX_ || desktopY != originY_) {
    End();
  }
}

void WaylandSaver::Button(std::uint32_t button, std::uint32_t state) {
  if (button != BTN_LEFT) return;
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
    leftPressed_ = true;
  } else if (leftPressed_) {
    End();
  }
}

void WaylandSaver::End() {
  // Several events can ask for the end in one dispatch; the flag lets a single quit request
  // through. A surface closed behind the dialog ends nothing.
  if (ended_ || mode_ != Mode::kSaver) return;
  ended_ = true;
  timer_.stop();
  application_.RequestQuit();
}

void WaylandSaver::ReportLater(const std::string& message) {
  // Queued, so it runs after the current dispatch has returned. The text is copied into the call
  // because the exception it comes from is gone by then, and with this as context Qt drops the
  // call if the saver is destroyed first.
  QMetaObject::invokeMethod(
      this, [this, text = QString::fromStdString(message)] { application_.ShowError(text); }, Qt::QueuedConnection);
}

void WaylandSaver::Flush() {
  // EAGAIN means that the socket is full. What is left stays buffered and goes out with a later
  // flush, at the latest tried again by the next Tick.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) Lost();
}

void WaylandSaver::Dispatch() {
  // This call would block with nothing to read, so it is made when the notifier reports the socket
  // readable.
  if (wl_display_dispatch(display_) < 0) Lost();
}

void WaylandSaver::Tick() {
  // Runs events already read but not yet handled, without touching the socket. It comes before the
  // loop because an event may add or remove an output, which would upset the walk through
  // outputs_.
  if (wl_display_dispatch_pending(display_) < 0) Lost();
  for (const auto& output : outputs_) output->Step();
  Flush();
}

// Said as Qt says it, so that the program's message handler ends the program with its one line
// (Qt's own Wayland connection may be seeing the same end at the same moment).
void WaylandSaver::Lost() {
  qWarning("The Wayland connection broke. Did the Wayland compositor die?");
  std::_Exit(1);  // where no handler ended it first
}

}  // namespace mxq
