"""The hosted saver where daemons really run it: displays of every depth, servers without MIT-SHM
and sandboxes in another IPC namespace, a daemon's signal, and a host window resized a thousand
times at once."""

import os
import signal
import subprocess
import sys
import tempfile
import unittest

from desktop import MXQ, XPROBE, Desktop, LineDriven, descendants, one_line_of_ours, wait_until


class Host(LineDriven):
    """A window as a daemon makes it, drawn in by a hosted saver."""

    def __init__(self, desktop, width, height):
        super().__init__([XPROBE, "host", str(width), str(height)], desktop.env)
        self.id = self.first


def sockets(pid):
    """How many sockets the process holds: for a hosted saver, its connections to the X server."""
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            count += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:")
        except OSError:
            pass
    return count


def segments_made_by(pid):
    """The System V shared-memory segments that the process made and that are still there."""
    listing = subprocess.run(["ipcs", "-m", "-p"], capture_output=True, text=True, check=True).stdout
    return [line for line in listing.splitlines() if len(line.split()) >= 3 and line.split()[2] == str(pid)]


class DisplaysTest(unittest.TestCase):
    """Wherever the standalone saver draws, the hosted one does too."""

    CASES = [
        ("16-bit", 16, (), []),
        ("30-bit", 30, (), []),
        ("no MIT-SHM", 24, ("-extension", "MIT-SHM"), []),
        ("another IPC namespace", 24, (), ["unshare", "--ipc"]),
    ]

    def test_it_draws_on_every_true_colour_display(self):
        for name, depth, server_options, wrapper in self.CASES:
            with self.subTest(name):
                desktop = Desktop(400, 300, depth=depth, server_options=server_options)
                self.addCleanup(desktop.close)
                host = Host(desktop, 400, 300)
                self.addCleanup(host.close)
                saver = subprocess.Popen([*wrapper, MXQ, "--window-id", host.id], env=desktop.env,
                                         stderr=subprocess.PIPE, text=True)
                try:
                    self.assertTrue(desktop.frames(10, title=host.id), saver.poll())
                    self.assertGreater(desktop.colours(0, 0, 400, 300)["nonblack"], 0, "the swarm shows")
                    self.assertIsNone(saver.poll())
                    saver.send_signal(signal.SIGTERM)
                    _, error = saver.communicate(timeout=10)
                    self.assertEqual((saver.returncode, error), (-signal.SIGTERM, ""))
                finally:
                    saver.kill()
                    saver.wait()

    def test_a_pseudo_or_direct_colour_display_is_one_line_and_1(self):
        # PseudoColor at depth 8; DirectColor at 24 (-cc 5), whose pixels index a colormap.
        for name, depth, options in (("PseudoColor", 8, ()), ("DirectColor", 24, ("-cc", "5"))):
            with self.subTest(name):
                desktop = Desktop(400, 300, depth=depth, server_options=options)
                self.addCleanup(desktop.close)
                host = Host(desktop, 400, 300)
                self.addCleanup(host.close)
                for words in (("--window-id", host.id), ()):
                    saver = desktop.start(*words)
                    self.assertEqual(saver.wait(), 1, words)
                    self.assertIn("not TrueColor", one_line_of_ours(self, saver.error))
                self.assertEqual(desktop.probe("geometry", "Patterns"), "", "nothing shown")


class HostedStartTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(800, 600)
        self.addCleanup(self.desktop.close)
        self.host = Host(self.desktop, 800, 600)
        self.addCleanup(self.host.close)

    def test_it_draws_without_shared_memory_and_dies_by_the_daemons_signal(self):
        # The X server keeps the picture: no segment or memory file is ever made, so none can be
        # left behind however the saver ends.
        log = tempfile.NamedTemporaryFile(prefix="mxq-strace-", delete=False).name
        self.addCleanup(os.unlink, log)
        tracer = subprocess.Popen(
            ["strace", "-f", "--seccomp-bpf", "-o", log, "-e", "trace=shmget,shmat,memfd_create,execve",
             MXQ, "--window-id", self.host.id], env=self.desktop.env, stderr=subprocess.PIPE, text=True)
        try:
            self.assertTrue(self.desktop.frames(10, title=self.host.id), "it draws")
            saver = next(iter(descendants(tracer.pid)))
            os.kill(saver, signal.SIGTERM)
            tracer.communicate(timeout=30)
            with open(log) as traced:
                trace = traced.read()
            self.assertNotIn("execve(\"", trace.split("\n", 1)[1], "mxq runs the saver itself")
            self.assertIn("killed by SIGTERM", trace, "it died by the daemon's signal")
            for call in ("shmget(", "shmat(", "memfd_create("):
                self.assertNotIn(call, trace)
            self.assertEqual(segments_made_by(saver), [])
        finally:
            tracer.kill()
            tracer.wait()

    def test_one_connection_and_of_a_burst_of_resizes_only_the_last_is_made(self):
        saver = self.desktop.start("--window-id", self.host.id)
        try:
            self.assertTrue(self.desktop.frames(10, title=self.host.id))
            self.assertEqual(sockets(saver.process.pid), 1, "one X connection for everything")
            saver.process.send_signal(signal.SIGSTOP)  # the burst queues up, as it does behind a busy saver
            self.assertTrue(self.host.tell("burst 5000 300 200"))
            saver.process.send_signal(signal.SIGCONT)
            self.assertTrue(self.desktop.frames(10, title=self.host.id), "drawn again at the last size")
            self.assertTrue(wait_until(lambda: self.desktop.colours(0, 0, 300, 200)["nonblack"] > 0))
            self.assertEqual(sockets(saver.process.pid), 1)
            self.assertTrue(saver.running())
        finally:
            saver.stop()

    def test_a_window_destroyed_behind_a_burst_ends_it_at_once(self):
        saver = self.desktop.start("--window-id", self.host.id)
        try:
            self.assertTrue(self.desktop.frames(10, title=self.host.id))
            saver.process.send_signal(signal.SIGSTOP)
            self.assertTrue(self.host.tell("burst 20000 300 200"))
            self.assertTrue(self.host.tell("destroy"))
            saver.process.send_signal(signal.SIGCONT)
            # Each of the sizes made in turn would take a minute.
            self.assertEqual(saver.wait(timeout=10), 0)
            self.assertEqual(saver.error, "")
        finally:
            saver.stop()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
