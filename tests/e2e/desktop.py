"""A private X desktop for end-to-end tests: an Xvfb of its own, with openbox or no window
manager, real input through xdotool (XTEST), and what the screen shows through xprobe."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

MXQ = os.environ.get("MXQ", "build/mxq")
MXQ_SAVER = os.environ.get("MXQ_SAVER", os.path.join(os.path.dirname(MXQ), "mxq-saver"))
MXQ_IDLE = os.environ.get("MXQ_IDLE", os.path.join(os.path.dirname(MXQ), "mxq-idle"))
MXQ_SETUP = os.environ.get("MXQ_SETUP", os.path.join(os.path.dirname(MXQ), "mxq-setup"))
XPROBE = os.environ.get("XPROBE", "build/tools/xprobe")
NOBODY = 65534  # the unprivileged user that runs the daemons and compositors that refuse root


def as_nobody(*command):
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--", *command]


def home_for_nobody(prefix, programs):
    """A fresh home that nobody owns, with copies of the programs (the build folder may be closed to
    other users) and of the leak suppressions that the sanitized run names. Gives the home, the
    copies' paths in the order given, and the sanitizers' variables pointing at the copies."""
    home = tempfile.mkdtemp(prefix=prefix)
    copies = []
    for program in programs:
        copies.append(os.path.join(home, os.path.basename(program)))
        shutil.copy(program, copies[-1])
    sanitizers = {name: os.environ[name] for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
                  if name in os.environ}
    suppressions = re.search(r"suppressions=([^:]+)", sanitizers.get("LSAN_OPTIONS", ""))
    if suppressions:
        shutil.copy(suppressions.group(1), os.path.join(home, "lsan.supp"))
        sanitizers["LSAN_OPTIONS"] = sanitizers["LSAN_OPTIONS"].replace(suppressions.group(1),
                                                                        os.path.join(home, "lsan.supp"))
    subprocess.run(["chown", "-R", f"{NOBODY}:{NOBODY}", home], check=True)
    subprocess.run(["chmod", "-R", "a+rX", home], check=True)
    return home, copies, sanitizers


def descendants(pid):
    """The PIDs of every process below pid, each with its command line's words."""
    parents, commands = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                commands[int(entry)] = [word.decode(errors="replace") for word in cmdline.read().split(b"\0")[:-1]]
        except (OSError, IndexError, ValueError):
            pass
    below, frontier = {}, {pid}
    while frontier:
        frontier = {child for child, parent in parents.items() if parent in frontier and child not in below}
        below.update((child, commands.get(child, [])) for child in frontier)
    return below


class LineDriven:
    """A probe that takes commands line by line on its standard input and answers "done" to
    each: xprobe's host window, wlprobe's devices. first is the first line it printed."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.first = self.process.stdout.readline().strip()

    def tell(self, line):
        """True once the probe has carried the line out."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip() == "done"

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def wakeups(pid):
    """How often the process's threads have woken so far (their context switches)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                total += sum(int(line.split()[1]) for line in status if "ctxt_switches:" in line)
        except OSError:
            pass
    return total


def sleeps(pid, seconds=1.0):
    """Whether the process stays (nearly) asleep for that long: a saver that ticks wakes a hundred
    times a second."""
    before = wakeups(pid)
    time.sleep(seconds)
    return wakeups(pid) - before < 10 * seconds


def one_line_of_ours(test, error):
    """Asserts that standard error holds exactly one line, and that it is ours; gives it."""
    lines = error.strip().splitlines()
    test.assertEqual(len(lines), 1, error)
    test.assertTrue(lines[0].startswith("mxq: "), lines[0])
    return lines[0]


def wait_until(predicate, timeout=10.0, interval=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


# GDM as GNOME Shell asks it on the system bus: its version; prints "owned" once it owns its name.
GDM = """
from gi.repository import Gio, GLib
XML = '<node><interface name="org.gnome.DisplayManager.Manager">' \\
      '<method name="RegisterSession"><arg type="a{sv}" direction="in"/></method>' \\
      '<property name="Version" type="s" access="read"/></interface></node>'
bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
bus.register_object("/org/gnome/DisplayManager/Manager", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0],
                    lambda *a: a[-1].return_value(None), lambda *a: GLib.Variant("s", "43.0"), None)
Gio.bus_own_name_on_connection(bus, "org.gnome.DisplayManager", 0, lambda *_: print("owned", flush=True), None)
GLib.MainLoop().run()
"""


class Desktop:
    def __init__(self, width=800, height=600, window_manager=None, depth=24, server_options=()):
        self.width, self.height = width, height
        self.home = tempfile.mkdtemp(prefix="mxq-e2e-")
        self.config = os.path.join(self.home, "config")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(self.config)
        os.makedirs(runtime, mode=0o700)
        read_end, write_end = os.pipe()
        # -noreset: without a window manager the saver is often the only client, and a server
        # that resets when its last client leaves drops whoever connects meanwhile. The server's
        # own messages go to $XVFB_LOG when that is set.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x{depth}", "-nolisten", "tcp",
             "-noreset", *server_options],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(os.environ.get("XVFB_LOG", os.devnull), "w"))
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            self.display = ":" + displayfd.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display, HOME=self.home, XDG_CONFIG_HOME=self.config,
                        XDG_RUNTIME_DIR=runtime)
        for variable in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            self.env.pop(variable, None)
        self.window_manager = None
        self.bus = None
        self.compositor = None
        self.system_bus = None
        self.display_manager = None
        if window_manager == "openbox":
            self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(["xprop", "-root"])):
                raise RuntimeError("openbox did not start")

    def start_session_bus(self, address=None):
        """A session bus of the desktop's own (at the address given, else at one of its own), in its
        environment from now on; it ends with the desktop."""
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                     *([f"--address={address}"] if address else [])], env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()

    def start_mutter(self):
        """GNOME's mutter nested in this Xvfb as a Wayland compositor, on a session bus of the
        desktop's own, in its environment from now on (WAYLAND_DISPLAY); it ends with the desktop.
        Gives the id of its window on the Xvfb. Raises when it does not start."""
        return self.start_nested("mutter", "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                 "org.gnome.Mutter.IdleMonitor.GetIdletime")

    def start_gnome_shell(self):
        """GNOME Shell itself, nested as mutter is, with its screen shield: a system bus of the
        desktop's own on which a stand-in for GDM says its version (the shell offers a shield only
        beside a display manager that can lock, and on a machine with logind's seats)."""
        self.system_bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             "--address=unix:path=" + os.path.join(self.home, "system_bus")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus.stdout.readline().strip()
        self.display_manager = subprocess.Popen(["/usr/bin/python3", "-c", GDM], env=self.env,
                                                stdout=subprocess.PIPE, text=True)
        if self.display_manager.stdout.readline().strip() != "owned":
            raise RuntimeError("the display manager's stand-in owns no name")
        return self.start_nested("gnome-shell", "org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver",
                                 "org.gnome.ScreenSaver.GetActive")

    def start_nested(self, program, name, path, method):
        """program nested in this Xvfb as a Wayland compositor, on a session bus of the desktop's
        own, once it answers method there; gives the id of its window on the Xvfb."""
        self.start_session_bus()
        self.compositor = subprocess.Popen(
            [program, "--nested", "--wayland", "--no-x11", "--wayland-display=wayland-mxq"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ready = ["gdbus", "call", "--session", "--dest", name, "--object-path", path, "--method", method]
        if not wait_until(lambda: subprocess.run(ready, env=self.env, capture_output=True).returncode == 0, 30):
            raise RuntimeError(f"{program} did not start")
        self.env["WAYLAND_DISPLAY"] = "wayland-mxq"
        # The compositor's window is the only one on the Xvfb: the root's one child.
        children = re.findall(r"^\s+(0x[0-9a-f]+) ", self.run(["xwininfo", "-root", "-children"]), re.M)
        if len(children) != 1:
            raise RuntimeError(f"{program}'s window is not the one window: {children}")
        return children[0]

    def close(self):
        if self.compositor is not None:
            self.compositor.kill()
            self.compositor.wait()
        for process in (self.bus, self.display_manager, self.system_bus):
            if process is not None:
                process.kill()
                process.wait()
        for process in (self.window_manager, self.xvfb):
            if process is not None:
                process.terminate()
                process.wait(timeout=10)
        shutil.rmtree(self.home, ignore_errors=True)

    def run(self, command, check=False):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=60)
        if check and done.returncode != 0:
            raise RuntimeError(f"{command}: {done.returncode} {done.stderr}")
        return done.stdout

    def xdotool(self, *arguments):
        """Real input through XTEST; the X server has it when this returns, in order."""
        self.run(["xdotool", *arguments], check=True)

    def frames(self, count=5, title="Patterns", timeout=30.0):
        """Waits until `count` more frames have reached the window: the program's loop has gone
        round since the last input, so that input has been taken. False if they never came."""
        seen = 0
        end = time.monotonic() + timeout
        while seen < count and time.monotonic() < end:
            found = self.probe("frames", title, "0.05")
            seen += int(found) if found.isdigit() else 0
        return seen >= count

    def probe(self, *arguments):
        return self.run([XPROBE, *arguments]).strip()

    def colours(self, x, y, width, height):
        """{"nonblack": n, "white": n} of the area as the screen shows it."""
        found = self.probe("colours", str(x), str(y), str(width), str(height))
        return {name: int(count) for name, count in (pair.split("=") for pair in found.split())}

    def settings_file(self):
        return os.path.join(self.config, "WUBL.INI")

    def write_settings(self, text):
        with open(self.settings_file(), "w") as file:
            file.write(text)

    def start(self, *arguments):
        return Saver(self, subprocess.Popen([MXQ, *arguments], env=self.env, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, text=True))

    def window(self, title, timeout=30.0):
        """(x, y, width, height) of the viewable window with that title, or None."""
        found = wait_until(lambda: self.probe("geometry", title), timeout)
        return tuple(int(n) for n in found.split()) if found else None

    def visible_window_ids(self, title):
        """The ids of the viewable windows with that title, the topmost first (the saver's in the
        composite overlay window too, which xdotool does not see)."""
        return self.probe("ids", title).split()

    def visible_window_id(self, title):
        found = self.visible_window_ids(title)
        return found[0] if found else None


class Saver:
    def __init__(self, desktop, process):
        self.desktop, self.process = desktop, process
        self.error = ""

    def running(self):
        return self.process.poll() is None

    def woken(self, count=20, timeout=30.0):
        """Waits until the saver has woken count more times: its loop has gone round, as a saver
        that draws nothing shows no frame to wait for. False if it never did."""
        start = wakeups(self.process.pid)
        return wait_until(lambda: self.running() and wakeups(self.process.pid) >= start + count, timeout)

    def wait(self, timeout=10.0):
        """The exit code, or None if it is still running after the timeout."""
        try:
            _, self.error = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        return self.process.returncode

    def stop(self):
        if self.running():
            self.process.send_signal(signal.SIGKILL)
        _, self.error = self.process.communicate()
