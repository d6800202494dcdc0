"""The real program against hostile surroundings, as a user would meet them: a FIFO, a link to
/dev/zero or a huge sparse file in the settings file's place, another user's lock in a shared
runtime folder, a display that never answers, and the X server dying under the saver."""

import contextlib
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

from desktop import Desktop, as_nobody, one_line_of_ours, wait_until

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
                      "lock = open(sys.argv[1] + '/mxq.lock', 'w')\n"
                      "fcntl.flock(lock, fcntl.LOCK_EX)\n"
                      "print('held', flush=True)\n"
                      "time.sleep(600)\n", shared),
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

    def test_sigterm_while_the_display_does_not_answer_ends_it_with_0(self):
        # An X socket that takes the connection and never says a word.
        number = next(n for n in range(900, 1000) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(f"/tmp/.X11-unix/X{number}")
        listener.listen(1)
        accepted = []
        threading.Thread(target=lambda: accepted.append(listener.accept()), daemon=True).start()
        try:
            self.desktop.env["DISPLAY"] = f":{number}"
            saver = self.desktop.start()
            self.assertTrue(wait_until(lambda: accepted), "the saver connects")
            saver.process.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), 0)
        finally:
            listener.close()
            os.remove(f"/tmp/.X11-unix/X{number}")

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
