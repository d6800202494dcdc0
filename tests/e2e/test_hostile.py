"""The real program against hostile surroundings, as a user would meet them: a FIFO, a link to
/dev/zero or a huge sparse file in the settings file's place, another user's lock in a shared
runtime folder, displays and compositors that never answer, an X server that freezes or dies
under the saver, and no session bus."""

import contextlib
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

from desktop import MXQ, Desktop, as_nobody, one_line_of_ours, wait_until

KINDS = ["fifo", "link to /dev/zero", "sparse gigabyte"]


def peak_memory_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0


class HostileSettingsFileTest(unittest.TestCase):
    """Whatever stands in the settings file's place, the saver runs with the defaults, and Save
    says it cannot write and leaves the thing as it was."""

    def setUp(self):
        self.desktop = Desktop(800, 600, window_manager="openbox")
        self.path = self.desktop.settings_file()

    def tearDown(self):
        self.desktop.close()

    def make(self, kind):
        if kind == "fifo":
            os.mkfifo(self.path)
        elif kind == "link to /dev/zero":
            os.symlink("/dev/zero", self.path)
        elif kind == "sparse gigabyte":
            with open(self.path, "w") as file:
                file.write("[Options]\nNumBugs=3\n")
            os.truncate(self.path, 1 << 30)

    @contextlib.contextmanager
    def in_place(self, kind):
        """The kind of thing in the file's place for the block, removed after it."""
        self.make(kind)
        try:
            yield
        finally:
            os.remove(self.path)

    def identity(self):
        info = os.lstat(self.path)
        return info.st_ino, info.st_mode, info.st_size, info.st_blocks

    def test_the_saver_runs_and_ends(self):
        for kind in KINDS:
            with self.subTest(kind=kind), self.in_place(kind):
                saver = self.desktop.start()
                try:
                    self.assertIsNotNone(self.desktop.window("Patterns"), f"exit code {saver.process.poll()}")
                    self.assertTrue(self.desktop.frames(), "the saver draws")
                    self.assertLess(peak_memory_mb(saver.process.pid), 300, "read no device, no gigabyte")
                    self.desktop.xdotool("key", "x")
                    self.assertEqual(saver.wait(), 0)
                finally:
                    saver.stop()

    def test_save_says_it_cannot_write_and_changes_nothing(self):
        for kind in KINDS:
            with self.subTest(kind=kind), self.in_place(kind):
                before = self.identity()
                saver = self.desktop.start("/c")
                try:
                    self.assertIsNotNone(self.desktop.window("Screen Saver Setup"))
                    wait_until(lambda: self.desktop.run(["xdotool", "getactivewindow", "getwindowname"]).strip()
                               == "Screen Saver Setup")
                    self.desktop.xdotool("key", "Tab")  # to "Save"
                    self.desktop.xdotool("key", "Return")
                    self.assertTrue(wait_until(lambda: self.desktop.visible_window_id("TORV")), "the error box")
                    self.assertEqual(self.identity(), before)
                    self.assertEqual(os.listdir(self.desktop.config), ["WUBL.INI"])
                    self.assertTrue(saver.running(), "the dialog stays for another try")
                    saver.process.terminate()
                    self.assertEqual(saver.wait(), 0)
                finally:
                    saver.stop()


class HostileValuesTest(unittest.TestCase):
    """Values from the environment and the command line that carry line ends and escapes: each
    error stays one line of ours, the values in it escaped, with no library's line before it."""

    def setUp(self):
        self.desktop = Desktop(400, 300)
        self.addCleanup(self.desktop.close)

    def test_every_error_is_one_line_with_its_values_escaped(self):
        runtime = self.desktop.env["XDG_RUNTIME_DIR"]
        cases = [
            # Control bytes up to the blank split words on the command line, as blanks do.
            ("window id", ["--window-id", "0x1\u009b2J"], {}, "mxq: '0x1\\x9b2J' is not a window id", 1),
            ("daemon's variable", ["--root"], {"XSCREENSAVER_WINDOW": "\x1b[31m0x1"},
             "mxq: '\\x1b[31m0x1' is not a window id", 1),
            ("display", [], {"DISPLAY": ":98\n:99"}, "mxq: cannot open display ':98\\n:99'", 255),
            ("hosted display", ["--root"], {"DISPLAY": ":98\r\x07"}, "mxq: cannot open display ':98\\r\\x07'", 255),
            ("Wayland display", [], {"WAYLAND_DISPLAY": "w\x1b]0;title\x07", "XDG_RUNTIME_DIR": runtime},
             "mxq: cannot reach the Wayland compositor 'w\\x1b]0;title\\x07'", 255),
            ("no runtime folder", [], {"WAYLAND_DISPLAY": "wayland-9", "XDG_RUNTIME_DIR": None},
             "mxq: cannot reach the Wayland compositor 'wayland-9': XDG_RUNTIME_DIR is not set to a folder", 255),
            ("option", ["--num-bugs", "1\x7f"], {}, "mxq: --num-bugs: '1\\x7f' is not a valid integer value", 1),
        ]
        for name, arguments, variables, line, code in cases:
            with self.subTest(name):
                env = dict(self.desktop.env)
                for variable, value in variables.items():
                    if value is None:
                        env.pop(variable, None)
                    else:
                        env[variable] = value
                done = subprocess.run([MXQ, *arguments], env=env, capture_output=True, timeout=60)
                self.assertEqual(done.returncode, code)
                self.assertEqual(done.stderr.decode(), line + "\n")


class SurroundingsTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(800, 600)

    def tearDown(self):
        self.desktop.close()

    def test_another_users_lock_in_a_shared_runtime_folder_is_ignored(self):
        shared = tempfile.mkdtemp(prefix="mxq-shared-")
        os.chmod(shared, 0o1777)
        fallback = f"/tmp/mxq-{os.getuid()}"
        fallback_existed = os.path.exists(fallback)
        holder = subprocess.Popen(
            as_nobody(sys.executable, "-c",
                      "import fcntl, sys, time\n"
                      "lock = open(sys.argv[1] + '/' + sys.argv[2], 'w')\n"
                      "fcntl.flock(lock, fcntl.LOCK_EX)\n"
                      "print('held', flush=True)\n"
                      "time.sleep(600)\n", shared, f"mxq-x11_{self.desktop.display}.lock"),
            stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(holder.stdout.readline().strip(), "held")
            self.desktop.env["XDG_RUNTIME_DIR"] = shared
            saver = self.desktop.start()
            self.assertIsNotNone(self.desktop.window("Patterns"), f"exit code {saver.process.poll()}")
            saver.process.terminate()
            self.assertEqual(saver.wait(), 0)
        finally:
            holder.kill()
            holder.wait()
            subprocess.run(["rm", "-rf", shared])
            if not fallback_existed:
                subprocess.run(["rm", "-rf", fallback])

    def test_one_instance_per_desktop(self):
        # The same user on a second display (a nested or remote session) has a saver of its own;
        # a second start on either display still ends at once.
        other = Desktop(400, 300)
        self.addCleanup(other.close)
        other.env.update(HOME=self.desktop.home, XDG_CONFIG_HOME=self.desktop.config,
                         XDG_RUNTIME_DIR=self.desktop.env["XDG_RUNTIME_DIR"])
        first, second = self.desktop.start(), other.start()
        try:
            self.assertIsNotNone(self.desktop.window("Patterns"), f"exit {first.process.poll()}")
            self.assertIsNotNone(other.window("Patterns"), f"exit {second.process.poll()}: {second.wait(1)}")
            for desktop in (self.desktop, other):
                again = desktop.start()
                self.assertEqual(again.wait(), 0, "a second start on the same desktop ends at once")
            self.assertTrue(first.running() and second.running())
        finally:
            first.stop()
            second.stop()

    @contextlib.contextmanager
    def silent_socket(self, path):
        """A socket that takes connections and never says a word; yields the connections taken."""
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        listener.listen(4)
        accepted = []
        threading.Thread(target=lambda: [accepted.append(listener.accept()) for _ in range(4)], daemon=True).start()
        try:
            yield accepted
        finally:
            listener.close()
            os.remove(path)

    def silent_x_display(self):
        number = next(n for n in range(900, 1000) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        return f":{number}", self.silent_socket(f"/tmp/.X11-unix/X{number}")

    def test_sigterm_while_the_display_does_not_answer_ends_it_with_0(self):
        display, silent = self.silent_x_display()
        with silent as accepted:
            self.desktop.env["DISPLAY"] = display
            saver = self.desktop.start()
            self.assertTrue(wait_until(lambda: accepted), "the saver connects")
            saver.process.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), 0)

    def test_a_display_that_never_answers_is_one_line_255_and_the_lock_goes(self):
        display, silent = self.silent_x_display()
        real = self.desktop.env["DISPLAY"]
        with silent:
            self.desktop.env["DISPLAY"] = display
            saver = self.desktop.start()
            self.assertEqual(saver.wait(timeout=30), 255)
            self.assertEqual(one_line_of_ours(self, saver.error), f"mxq: display '{display}' does not answer")
        self.desktop.env["DISPLAY"] = real
        second = self.desktop.start()
        try:
            self.assertIsNotNone(self.desktop.window("Patterns"), "the lock went with the first")
        finally:
            second.stop()

    def test_a_compositor_that_never_answers_or_cannot_be_named_is_one_line_and_255(self):
        runtime = self.desktop.env["XDG_RUNTIME_DIR"]
        with self.silent_socket(os.path.join(runtime, "wayland-silent")):
            cases = [("wayland-silent", "mxq: the Wayland compositor 'wayland-silent' does not answer"),
                     ("w" * 120, f"mxq: cannot reach the Wayland compositor '{'w' * 120}': its socket's path is too long")]
            for name, line in cases:
                self.desktop.env["WAYLAND_DISPLAY"] = name
                saver = self.desktop.start()
                self.assertEqual(saver.wait(timeout=30), 255, name)
                self.assertEqual(one_line_of_ours(self, saver.error), line)

    def test_sigterm_ends_it_at_once_while_the_x_server_is_frozen(self):
        saver = self.desktop.start()
        self.assertIsNotNone(self.desktop.window("Patterns"))
        self.assertTrue(self.desktop.frames())
        self.desktop.xvfb.send_signal(signal.SIGSTOP)
        try:
            saver.process.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(timeout=10), 0, "ended while the server slept")
        finally:
            self.desktop.xvfb.send_signal(signal.SIGCONT)
            saver.stop()

    def test_without_a_session_bus_none_is_started(self):
        self.desktop.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        saver = self.desktop.start()
        try:
            self.assertIsNotNone(self.desktop.window("Patterns"))
            self.assertTrue(self.desktop.frames(20))
        finally:
            saver.stop()
        # A bus that the bus library launched for the saver carries the saver's display.
        launched = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    if b"dbus-daemon" not in cmdline.read():
                        continue
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if f"DISPLAY={self.desktop.display}".encode() in environ.read().split(b"\0"):
                        launched.append(entry)
            except OSError:
                pass
        for pid in launched:
            os.kill(int(pid), signal.SIGKILL)
        self.assertEqual(launched, [], "a dbus-daemon was launched for the saver")

    def test_losing_the_display_ends_it_with_1_and_one_line(self):
        saver = self.desktop.start()
        self.assertIsNotNone(self.desktop.window("Patterns"))
        self.assertTrue(self.desktop.frames())
        self.desktop.xvfb.kill()
        self.desktop.xvfb.wait()
        self.desktop.xvfb = None
        self.assertEqual(saver.wait(), 1)
        one_line_of_ours(self, saver.error)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
