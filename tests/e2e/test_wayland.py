"""The real program on Wayland: headless sway with two outputs, the second at scale 2, run as an
unprivileged user (sway refuses root). grim shows what each output shows; wlprobe's virtual
keyboard types and its virtual pointer moves and clicks."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from desktop import (MXQ, MXQ_IDLE, MXQ_SAVER, MXQ_SETUP, NOBODY, Desktop, LineDriven, as_nobody, descendants, home_for_nobody,
                     one_line_of_ours, sleeps, wait_until)

WLPROBE = os.environ.get("WLPROBE", "build/tools/wlprobe")
PICTURE_TESTS = os.environ.get("PICTURE_TESTS", "build/tests/mxq_picture_tests")
RED = (255, 0, 0)  # the outputs' background: what an uncovered pixel shows
OUTPUTS = {"HEADLESS-1": (640, 480), "HEADLESS-2": (800, 600)}  # physical pixels; the second at scale 2


class Compositor:
    """A compositor run as nobody, in a home of its own with copies of the programs (the build
    folder may be closed to other users)."""

    def __init__(self, command, socket_pattern, extra_env=None):
        # mxq with mxq-saver, mxq-idle and mxq-setup beside it: the watcher's saver, and the
        # programs it hands --idle and /c to.
        self.home, (self.mxq, _, _, _, self.wlprobe), sanitizers = home_for_nobody(
            "mxq-wayland-", [MXQ, MXQ_SAVER, MXQ_IDLE, MXQ_SETUP, WLPROBE])
        self.runtime = os.path.join(self.home, "runtime")
        for folder in (self.runtime, os.path.join(self.home, "config")):
            os.makedirs(folder, mode=0o700)
            os.chown(folder, NOBODY, NOBODY)
        with open(os.path.join(self.home, "sway.conf"), "w") as config:
            config.write("output HEADLESS-1 resolution 640x480 position 0 0 bg #FF0000 solid_color\n"
                         "output HEADLESS-2 resolution 800x600 position 640 0 scale 2 bg #FF0000 solid_color\n"
                         "output * bg #FF0000 solid_color\n")
        self.env = {"HOME": self.home, "XDG_RUNTIME_DIR": self.runtime, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "XDG_CONFIG_HOME": os.path.join(self.home, "config"), **sanitizers}
        self.log = open(os.path.join(self.home, "compositor.log"), "w")
        self.process = subprocess.Popen(self.as_nobody(*[part.replace("HOME", self.home) for part in command]),
                                        env=dict(self.env, **(extra_env or {})), stdout=self.log,
                                        stderr=subprocess.STDOUT)
        try:
            self.started(socket_pattern)
        except BaseException:
            self.close()
            raise

    def started(self, socket_pattern):
        """Waits for the compositor to be up; raises when it is not."""
        socket = wait_until(lambda: next((name for name in os.listdir(self.runtime)
                                          if re.fullmatch(socket_pattern, name)), None), 30)
        if not socket:
            raise RuntimeError("the compositor did not start: " + open(self.log.name).read())
        self.env["WAYLAND_DISPLAY"] = socket


    as_nobody = staticmethod(as_nobody)

    def run(self, *command):
        return subprocess.run(self.as_nobody(*command), env=self.env, capture_output=True, timeout=60)

    def pixels(self, output, scale=None):
        """(width, height, bytes of RGB) of what the output shows, or None; at the scale given
        (else at the greatest scale of the outputs that its area overlaps)."""
        done = self.run("grim", "-t", "ppm", "-o", output, *(["-s", str(scale)] if scale else []), "-")
        if done.returncode != 0:
            return None
        _, width, height, _, pixels = done.stdout.split(maxsplit=4)
        width, height = int(width), int(height)
        return width, height, pixels[: width * height * 3]

    def shot(self, output, scale=None):
        """(width, height, {colour: count}) of what the output shows, or None."""
        picture = self.pixels(output, scale)
        if picture is None:
            return None
        width, height, data = picture
        counts = {RED: 0, (0, 0, 0): 0}
        for i in range(0, len(data), 3):
            colour = (data[i], data[i + 1], data[i + 2])
            counts[colour] = counts.get(colour, 0) + 1
        return width, height, counts

    def start(self, *arguments):
        return subprocess.Popen(self.as_nobody(self.mxq, *arguments), env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self.log.close()
        subprocess.run(["rm", "-rf", self.home])


class Sway(Compositor):
    def __init__(self, outputs=OUTPUTS):
        """With the outputs given, the first ones of OUTPUTS."""
        self.outputs = outputs
        super().__init__(["sway", "-c", "HOME/sway.conf"], r"wayland-\d+",
                         {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                          "WLR_HEADLESS_OUTPUTS": str(len(outputs)), "WLR_LIBINPUT_NO_DEVICES": "1"})

    def started(self, socket_pattern):
        super().started(socket_pattern)
        ipc = wait_until(lambda: next((name for name in os.listdir(self.runtime) if name.startswith("sway-ipc")), None), 30)
        if not ipc:
            raise RuntimeError("sway did not start: " + open(self.log.name).read())
        self.env["SWAYSOCK"] = os.path.join(self.runtime, ipc)
        if not wait_until(lambda: all(self.shot(name) for name in self.outputs), 30):
            raise RuntimeError("the outputs do not show")


class KWin(Compositor):
    """KDE Plasma's compositor, headless, offering its restricted interfaces (the tests' keyboard
    is KDE's fake input) to every client. It runs from a copy: the program carries a file
    capability (to raise its limits) that a container may refuse at exec."""

    def __init__(self):
        self.program_folder = tempfile.mkdtemp(prefix="mxq-kwin-")
        os.chmod(self.program_folder, 0o755)
        shutil.copy("/usr/bin/kwin_wayland", self.program_folder)  # its name, which it checks
        try:
            super().__init__([os.path.join(self.program_folder, "kwin_wayland"), "--virtual", "--socket", "wayland-mxq",
                              "--width", "800", "--height", "600"], r"wayland-mxq",
                             {"KWIN_COMPOSE": "Q", "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"})
        except BaseException:
            shutil.rmtree(self.program_folder)
            raise

    def close(self):
        super().close()
        shutil.rmtree(self.program_folder, ignore_errors=True)


class Device(LineDriven):
    """A virtual input device of wlprobe's on the compositor's seat, there until closed."""

    def __init__(self, compositor, kind):
        super().__init__(compositor.as_nobody(compositor.wlprobe, kind), compositor.env)
        if self.first != "ready":
            self.close()
            raise RuntimeError(f"no virtual {kind}")


class AppWindow(Device):
    """An application's window of wlprobe's, mapped while the saver runs, which counts the keys that
    reach it."""

    def __init__(self, compositor):
        super().__init__(compositor, "window")

    def keys(self):
        self.process.stdin.write("keys\n")
        self.process.stdin.flush()
        count = int(self.process.stdout.readline().strip().split("=")[1])
        self.process.stdout.readline()  # done
        return count


def with_keyboard(test, compositor):
    """The compositor, closed after the test, and a virtual keyboard on its seat, also closed after
    it. A headless compositor has a keyboard only while a virtual one is connected: this one is
    there before the saver starts, so that the saver's surfaces have the keyboard when they show
    and no key is lost."""
    test.addCleanup(compositor.close)
    keyboard = Device(compositor, "keyboard")
    test.addCleanup(keyboard.close)
    return compositor, keyboard


def drawn(counts):
    """Pixels neither black nor the uncovered red: the swarm, or a window."""
    return sum(count for colour, count in counts.items() if colour not in (RED, (0, 0, 0)))


@unittest.skipIf(os.geteuid() != 0, "runs sway as another user, which needs root")
class WaylandSaverTest(unittest.TestCase):
    def setUp(self):
        self.sway, self.keyboard = with_keyboard(self, Sway())
        self.saver = None
        self.error = ""

    def tearDown(self):
        if self.saver is not None and self.saver.poll() is None:
            self.saver.kill()
            self.saver.wait()

    def wait(self, timeout=30):
        try:
            _, self.error = self.saver.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        return self.saver.returncode

    def start(self, *arguments):
        saver = self.sway.start(*arguments)
        self.saver = saver

        def covered():
            for name, size in OUTPUTS.items():
                shot = self.sway.shot(name)
                if not shot or shot[:2] != size or shot[2].get(RED, 0) != 0 or drawn(shot[2]) == 0:
                    return False
            return True
        self.assertTrue(wait_until(covered, 30), f"every output covered and drawn; exit {saver.poll()}")
        return saver

    def test_covers_every_output_at_its_physical_size_and_a_key_ends_it(self):
        with open(os.path.join(self.sway.home, "config", "WUBL.INI"), "w") as file:
            file.write("[Options]\nBugThick=1\nNumBugs=50\n")  # one-pixel lines
        self.start()
        with open(f"/proc/{self.saver.pid}/maps") as maps:
            self.assertNotIn("libQt6", maps.read(), "no toolkit loaded")
        # At scale 2 a buffer of half the size would show every pixel as a 2 x 2 block.
        width, height, pixels = self.sway.pixels("HEADLESS-2")
        at = lambda x, y: pixels[3 * (y * width + x): 3 * (y * width + x) + 3]
        blocks = [(x, y) for y in range(0, height - 1, 2) for x in range(0, width - 1, 2) if at(x, y) != b"\0\0\0"]
        self.assertTrue(blocks)
        self.assertTrue(any(len({at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)}) > 1 for x, y in blocks),
                        "single physical pixels on the scaled output")
        self.assertTrue(self.keyboard.tell("key Tab"))
        self.assertTrue(wait_until(lambda: drawn(self.sway.shot("HEADLESS-1")[2]) > 0) and self.saver.poll() is None,
                        "Tab yields no character")
        self.assertTrue(self.keyboard.tell("key x"))
        self.assertEqual(self.wait(), 0, self.error)

    def test_a_window_that_maps_over_it_gets_no_key(self):
        # sway hands the keyboard straight back to the saver's overlay: it goes on, and ends on a key.
        self.start()
        window = AppWindow(self.sway)
        self.addCleanup(window.close)
        self.assertIsNone(self.saver.poll(), "the saver goes on")
        self.assertTrue(self.keyboard.tell("key x"))
        self.assertEqual(self.wait(), 0, self.error)
        self.assertEqual(window.keys(), 0, "the key reached no window that the saver hid")

    def test_a_pointer_move_ends_it(self):
        self.start()
        # wlprobe gives the seat a pointer; swaymsg moves it. The saver sees the pointer's first
        # position when it enters a surface, and ends on a move after that.
        pointer = Device(self.sway, "pointer")
        self.addCleanup(pointer.close)

        def moved_and_ended():
            self.sway.run("swaymsg", "seat", "seat0", "cursor", "move", "1", "0")
            return self.saver.poll() is not None
        self.assertTrue(wait_until(moved_and_ended, 30, interval=0.2))
        self.assertEqual(self.wait(), 0, self.error)

    def test_without_frame_callbacks_it_sleeps_until_they_come_again(self):
        # A stopped compositor asks for no frames, as outputs that are powered off do.
        self.start()
        self.assertFalse(sleeps(self.saver.pid), "visible, it ticks")
        self.sway.process.send_signal(signal.SIGSTOP)
        try:
            self.assertTrue(wait_until(lambda: sleeps(self.saver.pid), 10), "no frames asked for: no ticks")
        finally:
            self.sway.process.send_signal(signal.SIGCONT)
        self.assertTrue(wait_until(lambda: not sleeps(self.saver.pid), 10), "frames again: it ticks again")
        self.assertIsNone(self.saver.poll())

    def test_a_left_click_ends_it(self):
        self.start()
        pointer = Device(self.sway, "pointer")
        self.addCleanup(pointer.close)
        # The cursor set over the first output: its place there is the first position seen.
        self.assertEqual(self.sway.run("swaymsg", "seat", "seat0", "cursor", "set", "100", "100").returncode, 0)
        self.assertTrue(wait_until(lambda: drawn(self.sway.shot("HEADLESS-1")[2]) > 0) and self.saver.poll() is None,
                        "the pointer's first position only recorded")
        self.assertTrue(pointer.tell("click"))
        self.assertEqual(self.wait(), 0, self.error)

    def test_an_output_that_comes_is_covered_too(self):
        self.start()
        self.assertEqual(self.sway.run("swaymsg", "create_output").returncode, 0)
        self.assertTrue(wait_until(lambda: (shot := self.sway.shot("HEADLESS-3")) is not None
                                   and shot[2].get(RED, 0) == 0 and drawn(shot[2]) > 0, 30), "HEADLESS-3 covered")
        self.assertIsNone(self.saver.poll())

    def test_after_every_change_of_scale_or_mode_an_output_is_covered_one_to_one(self):
        with open(os.path.join(self.sway.home, "config", "WUBL.INI"), "w") as file:
            file.write("[Options]\nBugThick=1\nNumBugs=50\n")  # one-pixel lines
        self.start()
        # Some steps keep the output's physical pixels and change only its logical size (a scale
        # of 3 on 1920x1080 and then 1; 1280x720 at 1 and then 2): a buffer shown at the old scale
        # leaves most of the output uncovered, or shows each of its pixels as a block. (sway gives
        # these scales through the fractional-scale protocol too; grim resamples a fractional one,
        # so none is looked at here.)
        steps = [("resolution 1920x1080", (1920, 1080), 1), ("scale 3", (1920, 1080), 3), ("scale 1", (1920, 1080), 1),
                 ("resolution 1280x720", (1280, 720), 1), ("scale 2", (1280, 720), 2), ("scale 1", (1280, 720), 1),
                 ("resolution 640x480 scale 2", (640, 480), 2),
                 ("scale 1", (640, 480), 1)]
        for change, size, scale in steps:
            self.assertEqual(self.sway.run("swaymsg", "output", "HEADLESS-1", *change.split()).returncode, 0, change)

            def one_to_one():
                shot = self.sway.shot("HEADLESS-1", scale)
                picture = self.sway.pixels("HEADLESS-1", scale)
                if not shot or not picture or shot[:2] != size or picture[:2] != size:
                    return False
                if shot[2].get(RED, 0) != 0 or drawn(shot[2]) == 0:
                    return False  # some of the output uncovered, or nothing drawn
                width, height, pixels = picture
                at = lambda x, y: pixels[3 * (y * width + x): 3 * (y * width + x) + 3]
                blocks = [(x, y) for y in range(0, height - 1, 2) for x in range(0, width - 1, 2)
                          if at(x, y) != b"\0\0\0"]
                return any(len({at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)}) > 1 for x, y in blocks)
            self.assertTrue(wait_until(one_to_one, 20, interval=0.2), f"after '{change}' (scale {scale})")
        self.assertIsNone(self.saver.poll())

    def test_a_change_of_outputs_under_the_pointer_does_not_end_it(self):
        self.start()
        pointer = Device(self.sway, "pointer")
        self.addCleanup(pointer.close)
        # Where the new pointer already is: its first position, on the first output.
        self.assertEqual(self.sway.run("swaymsg", "seat", "seat0", "cursor", "set", "100", "100").returncode, 0)
        for change in ("scale 2", "position 0 600", "scale 1"):  # the pointer's output each time
            self.assertEqual(self.sway.run("swaymsg", "output", "HEADLESS-1", *change.split()).returncode, 0, change)

            def both_drawn():
                shots = [self.sway.shot(name) for name in OUTPUTS]
                return all(shot and shot[2].get(RED, 0) == 0 and drawn(shot[2]) > 0 for shot in shots)
            self.assertTrue(wait_until(both_drawn, 20), f"after '{change}' the swarm on both outputs")
            self.assertIsNone(self.saver.poll(), f"'{change}' moved no pointer: {self.error}")

        def moved_and_ended():
            self.sway.run("swaymsg", "seat", "seat0", "cursor", "move", "1", "0")
            return self.saver.poll() is not None
        self.assertTrue(wait_until(moved_and_ended, 30, interval=0.2), "a real move still ends it")
        self.assertEqual(self.wait(), 0, self.error)

    def test_setup_shows_the_dialog_above_the_black_surfaces_and_saves(self):
        self.saver = self.sway.start("/c")
        self.assertTrue(wait_until(lambda: b"Screen Saver Setup" in self.sway.run("swaymsg", "-t", "get_tree").stdout))

        def covered_and_black_beside_the_dialog():
            shots = [self.sway.shot(name) for name in OUTPUTS]
            return (all(shot and shot[2].get(RED, 0) == 0 for shot in shots)
                    and any(drawn(shot[2]) == 0 for shot in shots))
        self.assertTrue(wait_until(covered_and_black_beside_the_dialog, 30), "black surfaces below the dialog")
        for _ in range(5):
            self.assertTrue(covered_and_black_beside_the_dialog(), "no swarm crawls behind the dialog")
        self.assertTrue(self.keyboard.tell("key Tab") and self.keyboard.tell("key Return"))
        self.assertEqual(self.wait(), 0, self.error)
        with open(os.path.join(self.sway.home, "config", "WUBL.INI")) as file:
            self.assertIn("NumBugs=8", file.read())

    def test_with_trails_the_surfaces_turn_white_behind_the_dialog_and_the_box_takes_it_back(self):
        # The trails box of the dialog says what the saver behind it shows: white with trails,
        # wiped black at the next tick without.
        with open(os.path.join(self.sway.home, "config", "WUBL.INI"), "w") as file:
            file.write("[Options]\nBugTrails=1\n")

        def an_output(colour, share):
            shots = [self.sway.shot(name) for name in OUTPUTS]
            return any(shot and shot[2].get(colour, 0) >= share * shot[0] * shot[1] for shot in shots)
        def dialog_focused():
            def focused(node):
                return (node.get("name") == "Screen Saver Setup" and node.get("focused")) or any(
                    focused(child) for child in node.get("nodes", []) + node.get("floating_nodes", []))
            return focused(json.loads(self.sway.run("swaymsg", "-t", "get_tree").stdout or b"{}"))
        self.saver = self.sway.start("/c")
        self.assertTrue(wait_until(lambda: an_output((255, 255, 255), 0.9), 30), "white beside the dialog")
        self.assertTrue(wait_until(dialog_focused, 30), "the dialog has the keyboard")
        for key in ("Tab", "Tab", "Tab", "Tab", "Tab", "space"):  # to "Show Trails", and off
            self.assertTrue(self.keyboard.tell(f"key {key}"))
        self.assertTrue(wait_until(lambda: an_output((0, 0, 0), 1), 30), "black once trails are off")

    def test_the_compositor_going_away_ends_it_with_1_and_one_line(self):
        self.start()
        self.sway.process.kill()
        self.sway.process.wait()
        self.assertEqual(self.wait(), 1)
        one_line_of_ours(self, self.error)


@unittest.skipIf(os.geteuid() != 0, "runs sway as another user, which needs root")
class IdleWatcherTest(unittest.TestCase):
    """mxq --idle on sway, which tells idleness through its idle protocol: the saver comes after
    the idle time, a key ends it, and it comes again."""

    IDLE = 2

    def setUp(self):
        self.sway, self.keyboard = with_keyboard(self, Sway())

    def covered(self):
        shots = [self.sway.shot(name) for name in OUTPUTS]
        return all(shot and shot[2].get(RED, 0) == 0 for shot in shots)

    def test_it_comes_goes_on_a_key_and_comes_again(self):
        watcher = self.sway.start("--idle", str(self.IDLE))
        self.addCleanup(lambda: (watcher.kill(), watcher.wait()))
        self.assertTrue(wait_until(self.covered, 30), f"the saver comes; watcher {watcher.poll()}")
        self.assertTrue(self.keyboard.tell("key x"))
        self.assertTrue(wait_until(lambda: not self.covered(), 30), "a key ends it")
        self.assertTrue(wait_until(self.covered, 30), "and it comes again")
        self.assertIsNone(watcher.poll())
        watcher.send_signal(signal.SIGTERM)
        self.assertEqual(watcher.wait(timeout=10), 0)
        self.assertTrue(wait_until(lambda: not self.covered(), 30), "its saver ends with it")

    def test_a_stopped_saver_is_ended_on_the_next_key(self):
        watcher = self.sway.start("--idle", str(self.IDLE))
        self.addCleanup(lambda: (watcher.kill(), watcher.wait()))
        self.assertTrue(wait_until(self.covered, 30), f"the saver comes; watcher {watcher.poll()}")
        (pid, _), = descendants(watcher.pid).items()
        os.kill(pid, signal.SIGSTOP)
        self.addCleanup(lambda: subprocess.run(["kill", "-KILL", str(pid)], capture_output=True))
        self.assertTrue(self.keyboard.tell("key x"))
        self.assertTrue(wait_until(lambda: not self.covered(), 10), "the compositor drops the stopped saver's surfaces")
        self.assertTrue(wait_until(lambda: not os.path.exists(f"/proc/{pid}"), 10), "it was ended")
        self.assertTrue(wait_until(self.covered, 30), "and the next idle time brings a new one")

    def test_a_qt_platform_of_xcb_concerns_the_dialog_only(self):
        # Set for every Qt program, as many users of a Wayland session do: the watcher still
        # watches the compositor, and its saver covers the outputs natively.
        self.sway.env["QT_QPA_PLATFORM"] = "xcb"
        watcher = self.sway.start("--idle", str(self.IDLE))
        self.addCleanup(lambda: (watcher.kill(), watcher.wait()))
        self.assertTrue(wait_until(self.covered, 30), f"the saver comes; watcher {watcher.poll()}")
        self.assertTrue(self.keyboard.tell("key x"))
        self.assertTrue(wait_until(lambda: not self.covered(), 30), "a key ends it")


@unittest.skipIf(os.geteuid() != 0, "runs sway as another user, which needs root")
class PictureTest(unittest.TestCase):
    def test_each_output_shows_exactly_the_cores_pixels(self):
        # The pictures' own test program, under sway with two outputs at scales 1 and 2, then with
        # the first alone: black with ink, and whole frames with trails, each read back with grim
        # against the core's bitmap.
        for outputs in (OUTPUTS, {"HEADLESS-1": OUTPUTS["HEADLESS-1"]}):
            sway = Sway(outputs)
            self.addCleanup(sway.close)
            program = os.path.join(sway.home, "mxq_picture_tests")
            shutil.copy(PICTURE_TESTS, program)
            os.chmod(program, 0o755)
            names = " ".join(f"{width}x{height}={name}" for name, (width, height) in outputs.items())
            run = subprocess.run(sway.as_nobody(program), env=dict(sway.env, PICTURE_OUTPUTS=names),
                                 capture_output=True, timeout=120)
            output = run.stdout.decode(errors="replace")
            self.assertEqual(run.returncode, 0, output[-4000:] + run.stderr.decode(errors="replace")[-2000:])
            self.assertIn("[  PASSED  ]", output)


@unittest.skipIf(os.geteuid() != 0, "runs sway as another user, which needs root")
class SwayLockTest(unittest.TestCase):
    """The README's swayidle line, with shorter times: the saver, then swaylock (on sway's layer shell,
    as sway 1.7 has no session lock), which must be what the outputs show, with the keys its own."""

    GREEN = (0, 255, 0)

    def test_the_lock_comes_up_over_the_saver_and_takes_the_first_key(self):
        sway, keyboard = with_keyboard(self, Sway())
        mxq = sway.mxq
        lock = "swaylock -f -c 00ff00"
        idle = subprocess.Popen(sway.as_nobody("swayidle", "-w", "timeout", "2", f"{mxq} &",
                                               "timeout", "5", f"{mxq} --end; {lock}"),
                                env=sway.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (idle.kill(), idle.wait()))
        self.addCleanup(lambda: subprocess.run(["pkill", "-KILL", "-x", "swaylock"]))
        self.addCleanup(lambda: subprocess.run(["pkill", "-KILL", "-f", f"^{mxq}"]))

        def showing(test):
            shots = [sway.shot(name) for name in OUTPUTS]
            return all(shot and test(shot[2], sum(shot[2].values())) for shot in shots)
        self.assertTrue(wait_until(lambda: showing(lambda counts, _: counts.get(RED, 0) == 0 and drawn(counts) > 0), 30),
                        "the saver covers every output")
        self.assertTrue(wait_until(lambda: showing(lambda counts, total: counts.get(self.GREEN, 0) == total), 30),
                        "then the lock is what every output shows")
        self.assertEqual(subprocess.run(["pgrep", "-f", f"^{mxq}"], capture_output=True).stdout, b"",
                         "the saver has gone")
        self.assertTrue(keyboard.tell("key x"))  # the lock takes it: its ring shows a key typed
        self.assertTrue(wait_until(lambda: showing(lambda counts, total: total > counts.get(self.GREEN, 0) > total // 2)),
                        "the lock took the key")
        self.assertEqual(subprocess.run(["pgrep", "-x", "swaylock"], capture_output=True).returncode, 0, "still locked")


@unittest.skipIf(os.geteuid() != 0, "runs kwin as another user, which needs root")
class KWinIdleWatcherTest(unittest.TestCase):
    """mxq --idle on KDE Plasma's KWin, which offers ext-idle-notify-v1 beside KDE's older idle
    protocol: the watcher takes the former; the saver comes after the idle time, a key ends it,
    and it comes again."""

    def setUp(self):
        self.kwin, self.keyboard = with_keyboard(self, KWin())

    def test_it_comes_by_ext_idle_notify_goes_on_a_key_and_comes_again(self):
        log_path = os.path.join(self.kwin.home, "watcher.log")
        with open(log_path, "w") as log:
            watcher = subprocess.Popen(self.kwin.as_nobody(self.kwin.mxq, "--idle", "1"),
                                       env=dict(self.kwin.env, WAYLAND_DEBUG="1"), stderr=log)
        self.addCleanup(lambda: (watcher.kill(), watcher.wait()))

        def saver():
            return next(iter(descendants(watcher.pid)), None)
        first = wait_until(saver, 30)
        self.assertTrue(first, f"the saver comes; watcher {watcher.poll()}")

        def drawing():  # the saver's layer surface, a frame on it, and the keyboard given to it
            protocol = open(log_path).read()
            if ".get_layer_surface(" not in protocol:
                return False
            since = protocol.split(".get_layer_surface(")[-1]
            return ".attach(" in since and re.search(r"wl_keyboard@\d+\.enter\(", since) is not None
        self.assertTrue(wait_until(drawing, 30), "it draws, with the keyboard")
        self.assertTrue(self.keyboard.tell("key x"))
        self.assertTrue(wait_until(lambda: saver() != first, 30), "a key ends it")
        self.assertTrue(wait_until(lambda: saver() not in (None, first), 30), "and it comes again")
        watcher.send_signal(signal.SIGTERM)
        self.assertEqual(watcher.wait(timeout=10), 0)
        with open(log_path) as log:
            protocol = log.read()
        self.assertIn("ext_idle_notifier_v1@", protocol)
        self.assertIn(".get_idle_notification(", protocol)
        self.assertNotIn(".get_idle_timeout(", protocol, "not KDE's older protocol")


@unittest.skipIf(os.geteuid() != 0, "runs kwin as another user, which needs root")
class KWinKeyboardTest(unittest.TestCase):
    """KWin gives the keyboard to a window that maps while the saver runs: the saver ends, with one
    line, and the keys typed then reach that window as the user sees it, none hidden."""

    def setUp(self):
        self.kwin, self.keyboard = with_keyboard(self, KWin())

    def test_a_window_that_takes_the_keyboard_ends_it_and_gets_no_hidden_key(self):
        log_path = os.path.join(self.kwin.home, "saver.log")
        with open(log_path, "w") as log:
            saver = subprocess.Popen(self.kwin.as_nobody(self.kwin.mxq), env=dict(self.kwin.env, WAYLAND_DEBUG="1"),
                                     stderr=log)
        self.addCleanup(lambda: saver.poll() is None and (saver.kill(), saver.wait()))

        def has_the_keyboard():
            with open(log_path) as log:
                protocol = log.read()
            return ".attach(" in protocol and re.search(r"wl_keyboard@\d+\.enter\(", protocol)
        self.assertTrue(wait_until(has_the_keyboard, 30), f"the saver draws and has the keyboard; exit {saver.poll()}")
        window = AppWindow(self.kwin)
        self.addCleanup(window.close)
        self.assertEqual(saver.wait(timeout=30), 0, "the saver ends when the window takes the keyboard")
        with open(log_path) as log:
            told = [line for line in log if line.startswith("mxq: ")]
        self.assertEqual(told, ["mxq: another window took the keyboard: the saver ends\n"])
        self.assertEqual(window.keys(), 0, "no key reached it while it was hidden")


class MutterKeyboardTest(unittest.TestCase):
    """GNOME's mutter (nested in an Xvfb) gives the keyboard to a window that maps while the saver
    runs, and shows it above: the saver ends, and the key typed then reaches that window as the user
    sees it."""

    def test_a_window_that_takes_the_keyboard_ends_it(self):
        desktop = Desktop(800, 600)
        self.addCleanup(desktop.close)
        mutter_window = desktop.start_mutter()
        desktop.xdotool("mousemove", "400", "300")  # over mutter's window, which then has the keys
        saver = desktop.start()
        self.addCleanup(saver.stop)
        self.assertTrue(desktop.frames(5, title=mutter_window), f"the saver draws; exit {saver.process.poll()}")
        window = LineDriven([WLPROBE, "window"], desktop.env)
        self.addCleanup(window.close)
        self.assertEqual(window.first, "ready")
        self.assertEqual(saver.wait(timeout=30), 0, "the saver ends when the window takes the keyboard")
        self.assertIn("mxq: another window took the keyboard: the saver ends", saver.error)


@unittest.skipIf(os.geteuid() != 0, "runs weston as another user, which needs root")
class NoLayerShellTest(unittest.TestCase):
    """Weston offers no layer shell: the saver says so in one line and falls back to a full-screen
    toplevel on each output."""

    def setUp(self):
        self.weston = Compositor(["weston", "--backend=headless-backend.so", "--socket=wayland-mxq", "--idle-time=0"],
                                 r"wayland-mxq")

    def tearDown(self):
        self.weston.close()

    def test_a_full_screen_toplevel_instead(self):
        saver = subprocess.Popen(self.weston.as_nobody(self.weston.mxq), env=dict(self.weston.env, WAYLAND_DEBUG="1"),
                                 stderr=subprocess.PIPE, text=True)
        lines = []
        try:
            for line in saver.stderr:  # the protocol as it goes, until the first frame is shown
                lines.append(line)
                if "wl_surface" in line and "commit()" in line and any(".attach(" in seen for seen in lines):
                    break
        finally:
            saver.send_signal(signal.SIGTERM)
            rest = saver.stderr.read()
            saver.wait(timeout=30)
        told = [line for line in lines + rest.splitlines(True) if line.startswith("mxq: ")]
        self.assertEqual(told, ["mxq: the compositor has no layer shell (zwlr_layer_shell_v1): "
                                "full-screen windows instead\n"])
        self.assertTrue(any("xdg_toplevel" in line and "set_fullscreen(" in line for line in lines))
        self.assertTrue(any(".attach(" in line for line in lines), "a frame is shown")
        self.assertEqual(saver.returncode, 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
