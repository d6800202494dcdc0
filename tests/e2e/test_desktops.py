"""The real program on real desktops: options on the command line, a window that a daemon owns
(xprobe's host, xscreensaver, xsecurelock's saver_multiplex, the latter two run as an
unprivileged user, as they refuse root), two monitors, Qt's scaling forced on, and xfwm4 with a
tint2 panel."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from desktop import (MXQ, MXQ_SAVER, NOBODY, XPROBE, Desktop, LineDriven, as_nobody, descendants, home_for_nobody,
                     one_line_of_ours, sleeps, wait_until)


def colours(desktop, x, y, width, height):
    return desktop.colours(x, y, width, height)["nonblack"]


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(800, 600)

    def tearDown(self):
        self.desktop.close()

    def run_mxq(self, *arguments):
        return subprocess.run([MXQ, *arguments], env=self.desktop.env, capture_output=True, text=True, timeout=60)

    def test_help_and_version_print_and_open_nothing(self):
        shown = self.run_mxq("--help")
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        self.assertIn("--num-bugs N", shown.stdout)
        shown = self.run_mxq("-version")
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        self.assertRegex(shown.stdout, r"^mxq \d+\.\d+")

    def test_a_bad_value_names_its_option(self):
        for arguments, option in [(["--num-bugs", "abc"], "--num-bugs"), (["-bug-bounce"], "--bug-bounce")]:
            shown = self.run_mxq(*arguments)
            self.assertEqual(shown.returncode, 1, arguments)
            self.assertIn(option, one_line_of_ours(self, shown.stderr))

    def test_an_unknown_word_with_two_dashes_is_one_line_and_1(self):
        for word in ["--num-bug", "--trail", "--frobnicate"]:
            shown = self.run_mxq(word, "5")
            self.assertEqual((shown.returncode, shown.stdout), (1, ""), word)
            self.assertEqual(one_line_of_ours(self, shown.stderr), f"mxq: unknown option '{word}' (mxq --help lists them)")

    def test_a_value_after_equals_counts(self):
        saver = self.desktop.start("--num-bugs=0")
        try:
            self.assertIsNotNone(self.desktop.window("Patterns"))
            self.assertTrue(saver.woken(20), "the saver's loop goes round")
            self.assertEqual(colours(self.desktop, 0, 0, 800, 600), 0, "no bugs at all")
        finally:
            saver.stop()

    def test_options_override_the_file_for_the_run_only(self):
        self.desktop.write_settings("[Options]\nNumBugs=50\n")
        saver = self.desktop.start("--num-bugs", "0")
        try:
            self.assertIsNotNone(self.desktop.window("Patterns"))
            self.assertTrue(saver.woken(20), "the saver's loop goes round")
            self.assertEqual(colours(self.desktop, 0, 0, 800, 600), 0, "no bugs at all")
        finally:
            saver.stop()
        with open(self.desktop.settings_file()) as file:
            self.assertEqual(file.read(), "[Options]\nNumBugs=50\n")


    def test_the_qt_platform_chosen_is_read_as_qt_reads_it(self):
        # A list, as many set it for every Qt program: Wayland where a Wayland session runs, else
        # X11. The saver draws here, and a key ends it.
        self.desktop.env["QT_QPA_PLATFORM"] = "wayland;xcb"
        saver = self.desktop.start()
        try:
            self.assertTrue(self.desktop.frames(20), f"it draws on X11; exit {saver.process.poll()}")
            self.desktop.xdotool("key", "x")
            self.assertEqual(saver.wait(), 0)
        finally:
            saver.stop()
        # A platform of another kind: the saver speaks X11 and Wayland only.
        self.desktop.env["QT_QPA_PLATFORM"] = "offscreen"
        shown = self.run_mxq()
        self.assertEqual(shown.returncode, 255)
        self.assertEqual(one_line_of_ours(self, shown.stderr), "mxq: cannot start on this desktop: the saver speaks "
                                                               "X11 or Wayland, and QT_QPA_PLATFORM chooses 'offscreen'")


class SigtermTest(unittest.TestCase):
    def test_standalone_sigterm_is_an_orderly_end_with_0(self):
        desktop = Desktop(800, 600)
        self.addCleanup(desktop.close)
        saver = desktop.start()
        try:
            self.assertTrue(desktop.frames(10))
            saver.process.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), 0)
            self.assertEqual(saver.error, "")
        finally:
            saver.stop()


class Host(LineDriven):
    """A window as a daemon makes it, drawn in by a hosted saver."""

    def __init__(self, desktop, width, height):
        super().__init__([XPROBE, "host", str(width), str(height)], desktop.env)
        self.id = self.first


class HostedTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(800, 600)
        self.addCleanup(self.desktop.close)  # cleanups run also when setUp fails
        self.host = Host(self.desktop, 800, 600)
        self.addCleanup(self.host.close)

    def test_draws_in_the_window_follows_its_size_ignores_input_and_ends_on_sigterm(self):
        saver = self.desktop.start("--window-id", self.host.id)
        try:
            self.assertTrue(self.desktop.frames(20, title=self.host.id), f"frames; exit {saver.process.poll()}")
            with open(f"/proc/{saver.process.pid}/maps") as maps:
                self.assertNotIn("libQt6", maps.read(), "no toolkit loaded")
            self.assertGreater(colours(self.desktop, 0, 0, 800, 600), 0)
            for action in [("key", "x"), ("click", "1"), ("mousemove", "10", "10"), ("mousemove", "300", "200")]:
                self.desktop.xdotool(*action)
            self.assertTrue(self.desktop.frames(20, title=self.host.id) and saver.running(), "input is the daemon's")
            self.assertTrue(self.host.tell("resize 400 300"))
            self.assertTrue(self.desktop.frames(20, title=self.host.id))
            self.assertEqual(self.desktop.window("host"), (0, 0, 400, 300), "the saver never resizes its host")
            self.assertTrue(saver.running())
            saver.process.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), -signal.SIGTERM, "ended in order, then by the daemon's signal")
            self.assertEqual(saver.error, "")
        finally:
            saver.stop()

    def test_the_daemons_variable_in_hex_or_decimal_and_no_lock(self):
        # Two at once, as a daemon runs one per monitor: neither takes the lock from the other.
        hosted = []
        try:
            for written in [self.host.id, str(int(self.host.id, 16))]:
                env = dict(self.desktop.env, XSCREENSAVER_WINDOW=written)
                hosted.append(subprocess.Popen([MXQ, "-root"], env=env, stderr=subprocess.PIPE, text=True))
            self.assertTrue(self.desktop.frames(20, title=self.host.id))
            self.assertEqual([saver.poll() for saver in hosted], [None, None], "both run")
        finally:
            for saver in hosted:
                saver.kill()
                saver.wait()

    def test_hosted_in_a_wayland_session_it_still_draws_in_the_x11_window(self):
        env = dict(self.desktop.env, WAYLAND_DISPLAY="wayland-nowhere")
        saver = subprocess.Popen([MXQ, "--window-id", self.host.id], env=env, stderr=subprocess.PIPE, text=True)
        try:
            self.assertTrue(self.desktop.frames(10, title=self.host.id), saver.poll())
        finally:
            saver.kill()
            saver.wait()

    def test_without_mxq_saver_beside_it_the_program_draws_itself(self):
        alone = tempfile.mkdtemp(prefix="mxq-alone-")
        self.addCleanup(shutil.rmtree, alone, True)
        program = shutil.copy(MXQ, alone)
        saver = subprocess.Popen([program, "--window-id", self.host.id], env=self.desktop.env, stderr=subprocess.PIPE,
                                 text=True)
        try:
            self.assertTrue(self.desktop.frames(20, title=self.host.id), saver.poll())
            saver.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(timeout=10), -signal.SIGTERM)
        finally:
            saver.kill()
            saver.wait()

    def test_hidden_it_sleeps_and_shown_it_draws_again_at_once(self):
        saver = self.desktop.start("--window-id", self.host.id)
        try:
            self.assertTrue(self.desktop.frames(10, title=self.host.id))
            self.assertFalse(sleeps(saver.process.pid), "visible, it ticks")
            for hide, show in [("unmap", "map"), ("cover", "uncover")]:
                self.assertTrue(self.host.tell(hide))
                self.assertTrue(wait_until(lambda: sleeps(saver.process.pid), 10), f"{hide}: no ticks")
                self.assertTrue(self.host.tell(show))
                self.assertTrue(self.desktop.frames(10, title=self.host.id), f"{show}: it draws again")
                self.assertGreater(colours(self.desktop, 0, 0, 800, 600), 0)
        finally:
            saver.stop()

    def test_sigterm_at_any_moment_of_the_start_dies_by_it(self):
        # A daemon may end its saver as soon as it has started it (xscreensaver's cycle and then a
        # deactivation): never an exit that looks like a saver of its own accord.
        for delay in [0, 0.002, 0.005, 0.01, 0.02, 0.03, 0.05, 0.08] * 3:
            saver = self.desktop.start("--window-id", self.host.id)
            time.sleep(delay)  # the moment of the start that the signal meets
            saver.process.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), -signal.SIGTERM, f"{delay} s: {saver.error}")

    def test_the_x_server_going_away_is_one_line_and_1(self):
        saver = self.desktop.start("--window-id", self.host.id)
        try:
            self.assertTrue(self.desktop.frames(10, title=self.host.id))
            self.desktop.xvfb.kill()
            self.desktop.xvfb.wait()
            self.desktop.xvfb = None
            self.assertEqual(saver.wait(), 1)
            self.assertEqual(one_line_of_ours(self, saver.error), f"mxq: lost the connection to display '{self.desktop.display}'")
        finally:
            saver.stop()

    def test_the_window_going_away_ends_it_quietly(self):
        saver = self.desktop.start("--window-id", self.host.id)
        try:
            self.assertTrue(self.desktop.frames(10, title=self.host.id))
            self.assertTrue(self.host.tell("destroy"))
            self.assertEqual(saver.wait(), 0)
            self.assertEqual(saver.error, "")
        finally:
            saver.stop()

    def test_an_unusable_window_id_is_one_line_and_1(self):
        for window_id in ["0x7ffffff0", "banana"]:
            saver = self.desktop.start("--window-id", window_id)
            self.assertEqual(saver.wait(), 1, window_id)
            one_line_of_ours(self, saver.error)


def two_monitors(desktop):
    """Splits the 2048x768 screen into two RandR monitors of 1024x768."""
    desktop.run(["xrandr", "--setmonitor", "left", "1024/270x768/203+0+0", "screen"], check=True)
    desktop.run(["xrandr", "--setmonitor", "right", "1024/270x768/203+1024+0", "none"], check=True)


class MonitorsTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(2048, 768)
        self.addCleanup(self.desktop.close)
        two_monitors(self.desktop)

    def windows(self):
        ids = self.desktop.visible_window_ids("Patterns")
        found = []
        for window in ids:
            info = self.desktop.run(["xwininfo", "-id", window])
            numbers = [int(re.search(pattern + r":\s+(-?\d+)", info).group(1))
                       for pattern in ["Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"]]
            found.append(tuple(numbers))
        return sorted(found)

    def check_both_covered_and_ended_by_a_move_on_either(self, env=None):
        if env:
            self.desktop.env.update(env)
        saver = self.desktop.start()
        try:
            expected = [(0, 0, 1024, 768), (1024, 0, 1024, 768)]
            self.assertTrue(wait_until(lambda: self.windows() == expected, 30), self.windows())
            self.assertTrue(wait_until(lambda: colours(self.desktop, 0, 0, 1024, 768) > 0
                                       and colours(self.desktop, 1024, 0, 1024, 768) > 0), "a swarm on each")
            self.desktop.xdotool("mousemove", "1500", "300")  # the first position, on the right
            self.assertTrue(self.desktop.frames())
            self.desktop.xdotool("mousemove", "1501", "300")
            self.assertEqual(saver.wait(), 0)
        finally:
            saver.stop()

    def test_each_monitor_has_a_saver_window(self):
        self.check_both_covered_and_ended_by_a_move_on_either()

    def test_with_qt_scaling_forced_on_each_pixel_is_shown_once(self):
        self.check_both_covered_and_ended_by_a_move_on_either(
            {"QT_ENABLE_HIGHDPI_SCALING": "1", "QT_SCALE_FACTOR": "2"})


def saver_windows(desktop):
    """(x, y, width, height) of each viewable saver window, sorted."""
    found = []
    for window in desktop.visible_window_ids("Patterns"):
        info = desktop.run(["xwininfo", "-id", window])
        numbers = [re.search(pattern + r":\s+(-?\d+)", info) for pattern in
                   ["Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"]]
        if all(numbers):
            found.append(tuple(int(number.group(1)) for number in numbers))
    return sorted(found)


class MonitorChangesTest(unittest.TestCase):
    """Monitors that change while the saver runs, on a 4096x1536 screen whose root is white, so
    that whatever is left uncovered shows."""
    WINDOW_MANAGER = None
    LEFT, RIGHT, WHOLE = (0, 0, 2048, 1536), (2048, 0, 2048, 1536), (0, 0, 4096, 1536)

    def setUp(self):
        self.desktop = Desktop(4096, 1536, window_manager=self.WINDOW_MANAGER)
        self.addCleanup(self.desktop.close)
        self.desktop.run(["xsetroot", "-solid", "white"], check=True)
        self.xrandr("--newmode", "2048x1536", "1", "2048", "2048", "2048", "2048", "1536", "1536", "1536", "1536")
        self.xrandr("--addmode", "screen", "2048x1536")

    def xrandr(self, *arguments):
        self.desktop.run(["xrandr", *arguments], check=True)

    def narrow(self):
        self.xrandr("--output", "screen", "--mode", "2048x1536", "--fb", "2048x1536")

    def start(self):
        saver = self.desktop.start()
        self.addCleanup(saver.stop)
        self.assertTrue(self.desktop.frames(10), f"the saver draws; exit {saver.process.poll()}")
        return saver

    def covered(self, expected):
        """Waits until the saver's windows are exactly the expected ones, nothing of them shows
        white, and each draws over its whole width (its Buffer has the monitor's size). The swarm
        may take a while to reach a far half under a full run's load."""
        def exactly():
            if saver_windows(self.desktop) != sorted(expected):
                return False
            for x, y, width, height in expected:
                if self.desktop.colours(x, y, width, height)["white"] != 0:
                    return False
                if self.desktop.colours(x + width // 2, y, width - width // 2, height)["nonblack"] == 0:
                    return False
            return True
        seen = [(area, self.desktop.colours(*area), colours(self.desktop, area[0] + area[2] // 2, area[1],
                                                             area[2] - area[2] // 2, area[3]))
                for area in expected] if not wait_until(exactly, 60) else None
        self.assertIsNone(seen, f"windows {saver_windows(self.desktop)}, wanted {sorted(expected)}; "
                                f"(area, its colours, drawn in its right half): {seen}")

    def test_one_monitor_split_in_two(self):
        saver = self.start()
        self.covered([self.WHOLE])
        self.xrandr("--setmonitor", "L", "2048/1x1536/1+0+0", "screen")
        self.xrandr("--setmonitor", "R", "2048/1x1536/1+2048+0", "none")
        self.covered([self.LEFT, self.RIGHT])
        self.desktop.xdotool("key", "x")
        self.assertEqual(saver.wait(), 0, "a key still ends it")

    def test_the_screen_grows_and_shrinks(self):
        self.narrow()
        saver = self.start()
        self.covered([self.LEFT])
        self.xrandr("--fb", "4096x1536", "--output", "screen", "--mode", "4096x1536")
        self.covered([self.WHOLE])
        self.narrow()
        self.covered([self.LEFT])
        saver.process.send_signal(signal.SIGTERM)
        self.assertEqual(saver.wait(), 0, "SIGTERM still ends it")

    def test_a_screen_that_shrinks_from_under_the_pointer_does_not_end_it(self):
        # The server moves the pointer onto the screen that is left: no move of the user's.
        saver = self.start()
        self.covered([self.WHOLE])
        self.desktop.xdotool("mousemove", "3000", "700")  # its first position, on the right
        self.assertTrue(self.desktop.frames(5))
        self.narrow()
        self.covered([self.LEFT])
        self.assertTrue(self.desktop.frames(20), "it draws on")
        self.assertIsNone(saver.process.poll(), "no end without the user's input")
        self.desktop.xdotool("mousemove_relative", "--", "-5", "0")
        self.assertEqual(saver.wait(), 0, "a move of the user's still ends it")

    def test_the_twin_of_a_mirrored_monitor_that_goes_stays_covered(self):
        # Left, and on the right two monitors with one geometry, which share one window; the one
        # that owned it goes.
        self.xrandr("--setmonitor", "L", "2048/1x1536/1+0+0", "screen")
        self.xrandr("--setmonitor", "A", "2048/1x1536/1+2048+0", "none")
        self.xrandr("--setmonitor", "B", "2048/1x1536/1+2048+0", "none")
        saver = self.start()
        self.covered([self.LEFT, self.RIGHT])
        self.xrandr("--delmonitor", "A")
        self.covered([self.LEFT, self.RIGHT])
        self.desktop.xdotool("key", "x")
        self.assertEqual(saver.wait(), 0)

    def test_behind_the_setup_dialog_each_monitor_stays_covered(self):
        # Black behind the dialog (trails off): white at either edge is the root uncovered.
        saver = self.desktop.start("/c")
        self.addCleanup(saver.stop)
        self.assertIsNotNone(self.desktop.window("Screen Saver Setup"), saver.process.poll())

        def covered(expected):
            return (saver_windows(self.desktop) == sorted(expected)
                    and self.desktop.colours(0, 0, 200, 1536)["white"] == 0
                    and self.desktop.colours(3896, 0, 200, 1536)["white"] == 0)
        self.assertTrue(wait_until(lambda: covered([self.WHOLE]), 30), saver_windows(self.desktop))
        self.xrandr("--setmonitor", "L", "2048/1x1536/1+0+0", "screen")
        self.xrandr("--setmonitor", "R", "2048/1x1536/1+2048+0", "none")
        self.assertTrue(wait_until(lambda: covered([self.LEFT, self.RIGHT]), 30), saver_windows(self.desktop))
        self.assertIsNotNone(self.desktop.window("Screen Saver Setup", timeout=0), "the dialog is still up")
        self.assertTrue(saver.running())

    def test_overlapping_monitors_do_not_fight_for_the_top(self):
        # A monitor over the left half beside the output's own over the whole screen: two of our
        # windows overlap, and neither raises itself over the other.
        if self.WINDOW_MANAGER:
            self.skipTest("a window manager stacks the windows, and places full-screen ones as it sees fit")
        saver = self.start()
        self.xrandr("--setmonitor", "A", "2048/1x1536/1+0+0", "none")
        self.covered([self.LEFT, self.WHOLE])
        windows = self.desktop.visible_window_ids("Patterns")  # the topmost first
        self.assertEqual(len(windows), 2, windows)
        # The one on top draws on. The one beneath may draw only where the other covers it for a
        # while (its swarm went there: 4 runs in 96 under load), so its frames prove nothing.
        # Under a full test run's load (the sanitized build beside the rest) frames come slower.
        self.assertTrue(self.desktop.frames(100, title=hex(int(windows[0], 0)), timeout=45), "the top one draws on")
        self.assertEqual(self.desktop.visible_window_ids("Patterns"), windows, "neither raised itself over the other")
        self.desktop.xdotool("key", "x")
        self.assertEqual(saver.wait(), 0)


class MonitorChangesUnderOpenboxTest(MonitorChangesTest):
    WINDOW_MANAGER = "openbox"


class PanelTest(unittest.TestCase):
    """xfwm4 with a tint2 panel in its top layer, as Xfce users have it: the saver covers the panel
    too, as a screen saver must (a full-screen window that is only kept above does not)."""

    GREEN_BAND = 800 * 40  # the panel's pixels

    def setUp(self):
        self.desktop = Desktop(800, 600)
        self.addCleanup(self.desktop.close)
        self.desktop.start_session_bus()  # xfwm4 reads its settings through xfconf
        manager = subprocess.Popen(["xfwm4", "--compositor=off", "--sm-client-disable"], env=self.desktop.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, manager)
        self.assertTrue(wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.desktop.run(["xprop", "-root"]), 30),
                        "xfwm4 started")
        config = os.path.join(self.desktop.home, "tint2rc")
        with open(config, "w") as file:
            file.write("rounded = 0\nborder_width = 0\nbackground_color = #00FF00 100\nborder_color = #00FF00 100\n"
                       "panel_items = T\npanel_position = top center horizontal\npanel_size = 100% 40\n"
                       "panel_layer = top\npanel_dock = 0\nstrut_policy = follow_size\npanel_background_id = 1\n")
        panel = subprocess.Popen(["tint2", "-c", config], env=self.desktop.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, panel)
        self.assertTrue(wait_until(lambda: colours(self.desktop, 0, 0, 800, 40) == self.GREEN_BAND, 30),
                        "the panel shows")

    @staticmethod
    def end(process):
        process.kill()
        process.wait()

    def test_the_saver_covers_the_panel_and_a_key_ends_it(self):
        saver = self.desktop.start()
        self.addCleanup(saver.stop)
        self.assertTrue(self.desktop.frames(10), f"the saver draws; exit {saver.process.poll()}")
        # The band shows the saver (black, a bug or two), not the panel's green.
        self.assertTrue(wait_until(lambda: colours(self.desktop, 0, 0, 800, 40) < self.GREEN_BAND // 4),
                        f"the panel stays above: {colours(self.desktop, 0, 0, 800, 40)} pixels of it")
        self.assertEqual(self.desktop.probe("rival", "0.5"), "Patterns", "and stays above a window mapped later")
        self.desktop.xdotool("key", "x")
        self.assertEqual(saver.wait(), 0)
        self.assertTrue(wait_until(lambda: colours(self.desktop, 0, 0, 800, 40) == self.GREEN_BAND), "the panel again")


@unittest.skipIf(os.geteuid() != 0, "runs the daemons as another user, which needs root")
class DaemonTest(unittest.TestCase):
    """The real daemons from Debian, run as nobody with a home of their own."""

    def setUp(self):
        self.desktop = Desktop(2048, 768)
        self.addCleanup(self.desktop.close)  # after tearDown, and also when setUp fails
        # mxq with mxq-saver beside it, as installed.
        self.home, (self.mxq, _), sanitizers = home_for_nobody("mxq-daemon-", [MXQ, MXQ_SAVER])
        self.env = dict(self.desktop.env, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        **sanitizers)
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.daemon = None

    def tearDown(self):
        self.stop_daemon()
        subprocess.run(["rm", "-rf", self.home])

    def stop_daemon(self):
        """Ends the daemon and whatever it left running, savers included."""
        if self.daemon is None:
            return
        left = descendants(self.daemon.pid)
        if self.daemon.poll() is None:
            os.killpg(self.daemon.pid, signal.SIGKILL)
        self.daemon.wait()
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.daemon = None

    def savers(self):
        """The daemon's hosted savers running now, each with the window it was given."""
        found = {}
        if self.daemon is None:
            return found
        for pid, words in descendants(self.daemon.pid).items():
            if len(words) < 2 or os.path.basename(words[0]) != "mxq" or words[1] not in ("--root", "-root"):
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    variables = dict(item.split(b"=", 1) for item in environ.read().split(b"\0") if b"=" in item)
            except OSError:
                continue
            # Without it, read in the middle of the daemon's exec: asked again.
            if b"XSCREENSAVER_WINDOW" in variables:
                found[pid] = variables[b"XSCREENSAVER_WINDOW"].decode()
        return found

    def xscreensaver_command(self, *arguments):
        """True when the daemon took the command."""
        return subprocess.run(as_nobody("env", f"HOME={self.home}", f"DISPLAY={self.env['DISPLAY']}",
                                        "xscreensaver-command", *arguments), capture_output=True,
                              timeout=30).returncode == 0

    def readme_programs_line(self):
        """The programs: line for ~/.xscreensaver exactly as the README gives it."""
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "README.md")) as readme:
            found = re.search(r'^  ("MXQ" mxq .*\\n)$', readme.read(), re.M)
        self.assertIsNotNone(found, "the README gives the line")
        return found.group(1)

    def run_xscreensaver(self, programs, monitors=1, settings=None, check=None):
        """Runs xscreensaver with the programs line: activate, check(window) for each saver, cycle,
        deactivate. The savers are found on PATH, as xscreensaver finds its hacks."""
        if monitors == 2:
            two_monitors(self.desktop)
        if settings is not None:
            os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
            with open(os.path.join(self.env["XDG_CONFIG_HOME"], "WUBL.INI"), "w") as file:
                file.write(settings)
            subprocess.run(["chown", "-R", f"{NOBODY}:{NOBODY}", self.env["XDG_CONFIG_HOME"]], check=True)
        with open(os.path.join(self.home, ".xscreensaver"), "w") as file:
            file.write("mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nsplash: False\nfade: False\n"
                       f"unfade: False\nprograms: {programs}\n")
        os.chown(os.path.join(self.home, ".xscreensaver"), NOBODY, NOBODY)
        self.log = open(os.path.join(self.home, "log"), "w")
        env = dict(self.env, PATH=self.home + ":" + os.environ["PATH"])
        self.daemon = subprocess.Popen(as_nobody("xscreensaver", "-no-splash", "-verbose"), env=env,
                                       stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.assertTrue(wait_until(lambda: self.xscreensaver_command("-activate"), 30), "xscreensaver is up")
        savers = wait_until(lambda: found if len(found := self.savers()) == monitors else None, 30)
        self.assertTrue(savers, self.savers())
        for window in savers.values():
            self.assertTrue(self.desktop.frames(10, title=window), f"draws in {window}")
            if check:
                check(window)
        first = set(self.savers())
        self.xscreensaver_command("-cycle")
        self.assertTrue(wait_until(lambda: len(self.savers()) == monitors and not first & set(self.savers()), 30))
        self.xscreensaver_command("-deactivate")
        self.assertTrue(wait_until(lambda: not self.savers(), 30), "the daemon ended them")
        self.stop_daemon()
        self.log.close()
        with open(self.log.name) as file:
            log = file.read()
        self.assertNotIn("crashed", log)
        self.assertNotIn("abnormally", log, "a saver ended by the daemon dies by its signal")
        self.assertEqual(log.count("forked \"" + os.path.basename(self.mxq)), 2 * monitors, log)
        return log

    def test_xscreensaver_on_one_monitor_with_the_readme_line(self):
        line = self.readme_programs_line()
        log = self.run_xscreensaver(line)
        # xscreensaver takes the quoted word as the name it shows, and runs the rest.
        self.assertTrue(line.startswith('"MXQ" '), line)
        self.assertIn('forked "' + line[len('"MXQ" '):-len(" \\n")] + '"', log)

    def test_xscreensaver_on_two_monitors(self):
        self.run_xscreensaver(self.readme_programs_line(), monitors=2)

    def test_under_xscreensaver_its_settings_program_says_what_is_drawn(self):
        # The settings program leaves out a number at its default and --trails when unticked: with
        # the file saying 60 bugs with trails, its line still draws 8 bugs without.
        settings = "[Options]\nNumBugs=60\nBugTrails=1\n"
        busy = lambda window: wait_until(lambda: self.desktop.frames(5, title=window)
                                         and colours(self.desktop, 0, 0, 2048, 768) > 20000, 30)
        self.run_xscreensaver(self.readme_programs_line(), settings=settings,
                              check=lambda window: self.assertFalse(busy(window), "8 bugs, no trails"))
        # Without --defaults the file counts: the same measure sees its 60 bugs' trails.
        self.run_xscreensaver('"MXQ" mxq --root \\n', settings=settings,
                              check=lambda window: self.assertTrue(busy(window), "the file's 60 bugs, with trails"))

    def test_mate_screensaver_runs_its_installed_theme(self):
        """The theme as `cmake --install` lays it out, in a dbus session of its own. mate-screensaver
        runs only savers in its hack folders: a private mount shows it one that holds our program."""
        build = os.path.dirname(os.path.abspath(MXQ))
        staged = tempfile.mkdtemp(prefix="mxq-staged-")
        self.addCleanup(shutil.rmtree, staged, True)
        subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=staged),
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["chmod", "-R", "a+rX", staged], check=True)
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700)
        os.chown(runtime, NOBODY, NOBODY)
        bus = os.path.join(self.home, "bus")
        with open(os.path.join(self.home, "session.sh"), "w") as script:
            script.write("gsettings set org.mate.screensaver mode single\n"
                         "gsettings set org.mate.screensaver themes \"['screensavers-mxq']\"\n"
                         "gsettings set org.mate.screensaver lock-enabled false\n"
                         "gsettings set org.mate.screensaver idle-activation-enabled false\n"
                         f"echo \"$DBUS_SESSION_BUS_ADDRESS\" > {bus}.new && mv {bus}.new {bus}\n"
                         "exec mate-screensaver --no-daemon --debug\n")
        env = dict(self.env, XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="dconf", XDG_CURRENT_DESKTOP="MATE",
                   XDG_DATA_DIRS=f"{staged}/usr/share:/usr/share")
        hacks = "/usr/libexec/xscreensaver"
        self.log = open(os.path.join(self.home, "log"), "w")
        self.daemon = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             f'mount -t tmpfs -o mode=755 tmpfs {hacks} && ln -s "$0" {hacks}/mxq && exec "$@"', self.mxq,
             *as_nobody("dbus-run-session", "--", "sh", os.path.join(self.home, "session.sh"))],
            env=env, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.assertTrue(wait_until(lambda: os.path.exists(bus), 30), "the session is up")
        with open(bus) as file:
            command_env = dict(env, DBUS_SESSION_BUS_ADDRESS=file.read().strip())
        command = lambda *arguments: subprocess.run(as_nobody("mate-screensaver-command", *arguments),
                                                    env=command_env, capture_output=True, timeout=30).returncode == 0
        self.assertTrue(wait_until(lambda: command("--activate"), 30), "mate-screensaver is up")
        savers = wait_until(lambda: found if len(found := self.savers()) == 1 else None, 30)
        self.assertTrue(savers, "the theme runs a saver")
        pid, window = next(iter(savers.items()))
        self.assertTrue(wait_until(lambda: os.readlink(f"/proc/{pid}/exe") == os.path.realpath(self.mxq)),
                        "through the link to the program, which runs the saver itself")
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            self.assertEqual(cmdline.read(), f"{hacks}/mxq\0--root\0".encode(), "as the installed entry says")
        self.assertTrue(self.desktop.frames(10, title=window), "the swarm draws")
        self.assertGreater(colours(self.desktop, 0, 0, 2048, 768), 0)
        self.assertTrue(command("--deactivate"))
        self.assertTrue(wait_until(lambda: not self.savers(), 30), "deactivate ends it")

    def test_xsecurelock_saver_multiplex_runs_one_per_monitor(self):
        two_monitors(self.desktop)
        host = Host(self.desktop, 2048, 768)
        try:
            env = dict(self.env, XSCREENSAVER_WINDOW=str(int(host.id, 16)), XSECURELOCK_SAVER=self.mxq)
            self.daemon = subprocess.Popen(as_nobody("/usr/libexec/xsecurelock/saver_multiplex"), env=env,
                                           start_new_session=True, stderr=subprocess.DEVNULL)
            savers = wait_until(lambda: found if len(found := self.savers()) == 2 else None, 30)
            self.assertTrue(savers, self.savers())
            windows = list(savers.values())
            self.assertTrue(all(window.isdigit() for window in windows), windows)
            for window in windows:
                self.assertTrue(self.desktop.frames(10, title=hex(int(window, 0))), window)
            os.killpg(self.daemon.pid, signal.SIGTERM)
            self.daemon.wait(timeout=30)
            self.assertTrue(wait_until(lambda: not self.savers(), 30), "SIGTERM ended every saver")
        finally:
            host.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
