"""The real program on real desktops: options on the command line, a window that a daemon owns
(xprobe's host, xscreensaver, xsecurelock's saver_multiplex, the latter two run as an
unprivileged user, as they refuse root), two monitors, and Qt's scaling forced on."""

import os
import re
import signal
import subprocess
import sys
import unittest

from desktop import MXQ, NOBODY, XPROBE, Desktop, as_nobody, home_for_nobody, wait_until


def colours(desktop, x, y, width, height):
    found = dict(pair.split("=") for pair in desktop.probe("colours", str(x), str(y), str(width), str(height)).split())
    return int(found["nonblack"])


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
            self.assertEqual(len(shown.stderr.strip().splitlines()), 1, shown.stderr)
            self.assertIn(option, shown.stderr)

    def test_options_override_the_file_for_the_run_only(self):
        self.desktop.write_settings("[Options]\nNumBugs=50\n")
        saver = self.desktop.start("--num-bugs", "0")
        try:
            self.assertIsNotNone(self.desktop.window("Patterns"))
            self.assertTrue(self.desktop.frames(20))
            self.assertEqual(colours(self.desktop, 0, 0, 800, 600), 0, "no bugs at all")
        finally:
            saver.stop()
        with open(self.desktop.settings_file()) as file:
            self.assertEqual(file.read(), "[Options]\nNumBugs=50\n")


class Host:
    """A window as a daemon makes it, drawn in by a hosted saver."""

    def __init__(self, desktop, width, height):
        self.process = subprocess.Popen([XPROBE, "host", str(width), str(height)], env=desktop.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.id = self.process.stdout.readline().strip()

    def tell(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip() == "done"

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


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
            self.assertGreater(colours(self.desktop, 0, 0, 800, 600), 0)
            for action in [("key", "x"), ("click", "1"), ("mousemove", "10", "10"), ("mousemove", "300", "200")]:
                self.desktop.xdotool(*action)
            self.assertTrue(self.desktop.frames(20, title=self.host.id) and saver.running(), "input is the daemon's")
            self.assertTrue(self.host.tell("resize 400 300"))
            self.assertTrue(self.desktop.frames(20, title=self.host.id))
            self.assertEqual(self.desktop.window("host"), (0, 0, 400, 300), "the saver never resizes its host")
            self.assertTrue(saver.running())
            saver.process.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), 0)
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
            self.assertEqual(len(saver.error.strip().splitlines()), 1, saver.error)
            self.assertTrue(saver.error.startswith("mxq: "), saver.error)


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
        ids = self.desktop.run(["xdotool", "search", "--onlyvisible", "--name", "^Patterns$"]).split()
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


@unittest.skipIf(os.geteuid() != 0, "runs the daemons as another user, which needs root")
class DaemonTest(unittest.TestCase):
    """The real daemons from Debian, run as nobody with a home of their own."""

    def setUp(self):
        self.desktop = Desktop(2048, 768)
        self.addCleanup(self.desktop.close)  # after tearDown, and also when setUp fails
        self.home, (self.mxq,), sanitizers = home_for_nobody("mxq-daemon-", [MXQ])
        self.env = dict(self.desktop.env, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        **sanitizers)
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.daemon = None

    def tearDown(self):
        if self.daemon is not None and self.daemon.poll() is None:
            os.killpg(self.daemon.pid, signal.SIGKILL)
            self.daemon.wait()
        subprocess.run(["pkill", "-KILL", "-f", f"^{self.mxq}"])
        subprocess.run(["rm", "-rf", self.home])

    def savers(self):
        """The hosted savers running now, each with the window it was given."""
        found = {}
        for pid in subprocess.run(["pgrep", "-f", f"^{self.mxq} (--root|-root)"], capture_output=True,
                                  text=True).stdout.split():
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    variables = dict(item.split(b"=", 1) for item in environ.read().split(b"\0") if b"=" in item)
                found[int(pid)] = variables.get(b"XSCREENSAVER_WINDOW", b"").decode()
            except OSError:
                pass
        return found

    def xscreensaver_command(self, *arguments):
        """True when the daemon took the command."""
        return subprocess.run(as_nobody("env", f"HOME={self.home}", f"DISPLAY={self.env['DISPLAY']}",
                                        "xscreensaver-command", *arguments), capture_output=True,
                              timeout=30).returncode == 0

    def run_xscreensaver(self, monitors):
        if monitors == 2:
            two_monitors(self.desktop)
        with open(os.path.join(self.home, ".xscreensaver"), "w") as settings:
            settings.write("mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nsplash: False\nfade: False\n"
                           f"unfade: False\nprograms: \"MXQ\" {self.mxq} --root \\n\n")
        os.chown(os.path.join(self.home, ".xscreensaver"), NOBODY, NOBODY)
        self.log = open(os.path.join(self.home, "log"), "w")
        self.daemon = subprocess.Popen(as_nobody("xscreensaver", "-no-splash", "-verbose"), env=self.env,
                                       stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.assertTrue(wait_until(lambda: self.xscreensaver_command("-activate"), 30), "xscreensaver is up")
        self.assertTrue(wait_until(lambda: len(self.savers()) == monitors, 30), self.savers())
        for window in self.savers().values():
            self.assertTrue(self.desktop.frames(10, title=window), f"draws in {window}")
        first = set(self.savers())
        self.xscreensaver_command("-cycle")
        self.assertTrue(wait_until(lambda: len(self.savers()) == monitors and not first & set(self.savers()), 30))
        self.xscreensaver_command("-deactivate")
        self.assertTrue(wait_until(lambda: not self.savers(), 30), "the daemon ended them")
        self.log.close()
        with open(self.log.name) as file:
            log = file.read()
        self.assertNotIn("crashed", log)
        self.assertEqual(log.count("forked \"" + self.mxq), 2 * monitors, log)

    def test_xscreensaver_on_one_monitor(self):
        self.run_xscreensaver(1)

    def test_xscreensaver_on_two_monitors(self):
        self.run_xscreensaver(2)

    def test_xsecurelock_saver_multiplex_runs_one_per_monitor(self):
        two_monitors(self.desktop)
        host = Host(self.desktop, 2048, 768)
        try:
            env = dict(self.env, XSCREENSAVER_WINDOW=str(int(host.id, 16)), XSECURELOCK_SAVER=self.mxq)
            self.daemon = subprocess.Popen(as_nobody("/usr/libexec/xsecurelock/saver_multiplex"), env=env,
                                           start_new_session=True, stderr=subprocess.DEVNULL)
            self.assertTrue(wait_until(lambda: len(self.savers()) == 2, 30), self.savers())
            windows = list(self.savers().values())
            self.assertTrue(all(window.isdigit() for window in windows), windows)
            for window in windows:
                self.assertTrue(self.desktop.frames(10, title=hex(int(window))), window)
            os.killpg(self.daemon.pid, signal.SIGTERM)
            self.daemon.wait(timeout=30)
            self.assertTrue(wait_until(lambda: not self.savers(), 30), "SIGTERM ended every saver")
        finally:
            host.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
