"""mxq --idle under a private Xvfb, as on a desktop with no saver daemon: the saver comes after the
idle time and again after the next one, input holds it off (xdotool's XTEST input resets the
server's idle time), and so does an application that holds the screen saver off through
org.freedesktop.ScreenSaver on a session bus of the test's own, until it lets go or goes."""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from desktop import (MXQ, MXQ_IDLE, MXQ_SAVER, NOBODY, XPROBE, Desktop, LineDriven, as_nobody, descendants,
                     home_for_nobody, one_line_of_ours, sleeps, wait_until)

IDLE = 2  # seconds

# The start of an application that calls the screen-saver service: its bus, call(method,
# arguments, reply type), and the watcher's name waited for (the watcher takes it once it runs),
# as an application that starts with the session would find it there.
SCREENSAVER_CLIENT = """
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
call = lambda method, arguments, reply: bus.call_sync(
    "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", method,
    arguments, reply, Gio.DBusCallFlags.NONE, -1, None)
for attempt in range(300):
    owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                          GLib.Variant("(s)", ("org.freedesktop.ScreenSaver",)), GLib.VariantType("(b)"),
                          Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    if owned:
        break
    GLib.usleep(100000)
"""

# An application that holds the screen saver off, as a video player does: it prints the cookie,
# lets go on "release", and goes (its connection with it) at the end of its input.
HOLDER = SCREENSAVER_CLIENT + """
cookie = call("Inhibit", GLib.Variant("(ss)", ("test", "a video plays")), GLib.VariantType("(u)")).unpack()[0]
print(cookie, flush=True)
for line in sys.stdin:
    if line.strip() == "release":
        call("UnInhibit", GLib.Variant("(u)", (cookie,)), None)
        print("released", flush=True)
"""


# gnome-session as the watcher sees it: an idle inhibitor held until "release", then removed.
SESSION = r'''
import sys
from gi.repository import Gio, GLib
XML = """<node><interface name="org.gnome.SessionManager">
  <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
  <signal name="InhibitorRemoved"><arg type="o"/></signal></interface></node>"""
held = [True]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

def call(connection, sender, path, interface, method, arguments, invocation):
    invocation.return_value(GLib.Variant("(b)", (held[0] and bool(arguments.unpack()[0] & 8),)))
bus.register_object("/org/gnome/SessionManager", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, None, None)
Gio.bus_own_name_on_connection(bus, "org.gnome.SessionManager", 0, lambda *_: print("owned", flush=True), None)
def line(channel, condition):
    if channel.readline().strip() == "release":
        held[0] = False
        bus.emit_signal(None, "/org/gnome/SessionManager", "org.gnome.SessionManager", "InhibitorRemoved",
                        GLib.Variant("(o)", ("/org/gnome/SessionManager/Inhibitor1",)))
        bus.flush_sync(None)
        print("released", flush=True)
    return True
GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.IO_IN, line)
GLib.MainLoop().run()
'''


# A desktop service that publishes one yes-or-no state: a method that asks it and a signal that
# tells each change. Words: the names it owns (comma-separated), the object path, the interface,
# the method, the signal, and the line that makes the state true (any other line makes it false).
# Prints "owned" once it owns them all, and "told" for each line once the signal is out.
STATE = """
import sys
from gi.repository import Gio, GLib
names, path, interface, method, signal, yes = sys.argv[1].split(","), *sys.argv[2:]
XML = f'''<node><interface name="{interface}"><method name="{method}"><arg type="b" direction="out"/></method>
  <signal name="{signal}"><arg type="b"/></signal></interface></node>'''
state = [False]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.register_object(path, Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0],
                    lambda *a: a[-1].return_value(GLib.Variant("(b)", (state[0],))), None, None)
owned = []
for name in names:
    Gio.bus_own_name_on_connection(
        bus, name, 0, lambda *_: owned.append(1) or (len(owned) == len(names) and print("owned", flush=True)), None)
def line(channel, condition):
    state[0] = channel.readline().strip() == yes
    bus.emit_signal(None, path, interface, signal, GLib.Variant("(b)", (state[0],)))
    bus.flush_sync(None)
    print("told", flush=True)
    return True
GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.IO_IN, line)
GLib.MainLoop().run()
"""
# The desktop's own screen shield, as GNOME Shell serves it (org.gnome.ScreenSaver) or KDE's
# ksmserver (org.freedesktop.ScreenSaver), "up" and "down".
SHIELDS = {name: [name, "/" + name.replace(".", "/"), name, "GetActive", "ActiveChanged", "up"]
           for name in ("org.gnome.ScreenSaver", "org.freedesktop.ScreenSaver")}
# KDE Plasma as the watcher meets it: ksmserver owns org.freedesktop.ScreenSaver, and PowerDevil
# publishes the holds (org.freedesktop.PowerManagement.Inhibit), "hold" and "release".
PLASMA = ["org.freedesktop.PowerManagement,org.freedesktop.ScreenSaver", "/org/freedesktop/PowerManagement/Inhibit",
          "org.freedesktop.PowerManagement.Inhibit", "HasInhibit", "HasInhibitChanged", "hold"]


def small_desktop(test):
    """A 400x300 desktop of the test's own, closed when the test ends."""
    desktop = Desktop(400, 300)
    test.addCleanup(desktop.close)
    return desktop


class StateService:
    """STATE, run on the desktop's bus."""

    def __init__(self, desktop, words):
        self.process = subprocess.Popen(["/usr/bin/python3", "-c", STATE, *words], env=desktop.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "owned":
            raise RuntimeError("the stand-in owns no name")

    def tell(self, word):
        self.process.stdin.write(word + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip() == "told"

    def close(self):
        IdleTest.end(self.process)


# logind as the watcher asks it on the system bus: the session of $XDG_SESSION_ID "c1" (or of any
# process), which sends the session's Lock on each line "lock" and the manager's PrepareForSleep
# on each line "sleep", and prints "told" once the signal is out.
LOGIND = """
from gi.repository import Gio, GLib
XML = '''<node><interface name="org.freedesktop.login1.Manager">
  <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
</interface></node>'''
SESSION = "/org/freedesktop/login1/session/c1"
bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
bus.register_object("/org/freedesktop/login1", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0],
                    lambda *a: a[-1].return_value(GLib.Variant("(o)", (SESSION,))), None, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.login1", 0, lambda *_: print("owned", flush=True), None)
def line(channel, condition):
    if channel.readline().strip() == "sleep":
        bus.emit_signal(None, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                        GLib.Variant("(b)", (True,)))
    else:
        bus.emit_signal(None, SESSION, "org.freedesktop.login1.Session", "Lock", None)
    bus.flush_sync(None)
    print("told", flush=True)
    return True
GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.IO_IN, line)
GLib.MainLoop().run()
"""


# A bus that takes connections and never says a word: a daemon that hangs.
SILENT_BUS = """
import socket, sys, time
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(16)
print("listening", flush=True)
held = []
while True:
    held.append(server.accept()[0])
"""


def start_watcher(test, desktop, seconds=IDLE, program=MXQ):
    """mxq --idle SECONDS on the desktop, ended after the test."""
    watcher = subprocess.Popen([program, "--idle", str(seconds)], env=desktop.env, stderr=subprocess.PIPE, text=True)
    test.addCleanup(IdleTest.end, watcher)
    return watcher


def shown(desktop):
    return desktop.probe("geometry", "Patterns") != ""


def stays_away(test, desktop, seconds, why):
    """No saver for that long (twice the idle time and more: long enough for it to come)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        test.assertFalse(shown(desktop), why)
        time.sleep(0.2)


class IdleTest(unittest.TestCase):
    def setUp(self):
        self.desktop = small_desktop(self)
        self.desktop.start_session_bus()
        self.watcher = start_watcher(self, self.desktop)

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.kill()
        process.wait()

    def shown(self):
        return shown(self.desktop)

    def saver_comes(self):
        self.assertTrue(wait_until(self.shown, 10 * IDLE), f"the saver comes; watcher {self.watcher.poll()}")

    def saver_stays_away(self, seconds, why):
        stays_away(self, self.desktop, seconds, why)

    def test_it_comes_goes_on_a_key_and_comes_again(self):
        self.saver_comes()
        self.assertTrue(self.desktop.frames(5), "the saver draws")
        self.desktop.xdotool("key", "x")
        self.assertTrue(wait_until(lambda: not self.shown(), 10), "a key ends it")
        self.saver_comes()
        self.assertIsNone(self.watcher.poll())

    def test_input_holds_it_off(self):
        end = time.monotonic() + 3 * IDLE
        x = 0
        while time.monotonic() < end:
            x = (x + 7) % 300
            self.desktop.xdotool("mousemove", str(x), "100")
            self.assertFalse(self.shown(), "the pointer moves: no saver")
            time.sleep(0.3)
        self.saver_comes()

    def test_an_application_holds_it_off_until_it_lets_go_or_goes(self):
        for ending in ("release", "goes"):
            with self.subTest(ending):
                holder = subprocess.Popen(["/usr/bin/python3", "-c", HOLDER], env=self.desktop.env,
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                self.addCleanup(self.end, holder)
                self.assertTrue(holder.stdout.readline().strip().isdigit(), "the watcher took the hold")
                self.desktop.xdotool("mousemove_relative", "1", "0")  # the idle time counts from the hold on
                self.saver_stays_away(3 * IDLE, "held off")
                if ending == "release":
                    holder.stdin.write("release\n")
                    holder.stdin.flush()
                    self.assertEqual(holder.stdout.readline().strip(), "released")
                else:
                    holder.stdin.close()
                    holder.wait(timeout=10)
                self.saver_comes()  # idle all along: at once
                self.desktop.xdotool("key", "x")
                self.assertTrue(wait_until(lambda: not self.shown(), 10))
                self.end(holder)

    def test_a_client_that_holds_too_often_gets_an_error_and_its_holds_go_with_it(self):
        greedy = SCREENSAVER_CLIENT + """
taken = 0
try:
    for _ in range(1000):
        call("Inhibit", GLib.Variant("(ss)", ("greedy", "again")), GLib.VariantType("(u)"))
        taken += 1
except GLib.Error as error:
    print(taken, Gio.DBusError.get_remote_error(error), flush=True)
"""
        done = subprocess.run(["/usr/bin/python3", "-c", greedy], env=self.desktop.env, capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.stdout.split(), ["64", "org.freedesktop.DBus.Error.LimitsExceeded"], done.stderr)
        self.saver_comes()  # the greedy client went, and its holds with it
        self.assertIsNone(self.watcher.poll())

    def test_a_gnome_session_inhibitor_holds_it_off_until_it_is_removed(self):
        session = subprocess.Popen(["/usr/bin/python3", "-c", SESSION], env=self.desktop.env, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.end, session)
        self.assertEqual(session.stdout.readline().strip(), "owned")
        self.desktop.xdotool("mousemove_relative", "1", "0")  # the idle time counts from the inhibitor on
        self.saver_stays_away(3 * IDLE, "gnome-session has idleness inhibited")
        session.stdin.write("release\n")
        session.stdin.flush()
        self.assertEqual(session.stdout.readline().strip(), "released")
        self.saver_comes()  # idle all along: at once

    def test_the_x_server_going_away_is_one_line_and_1(self):
        def asleep():
            self.desktop.xdotool("mousemove_relative", "1", "0")
            return sleeps(self.watcher.pid, IDLE / 2)
        self.assertTrue(wait_until(asleep, 20, interval=0), "it waits")
        self.desktop.xvfb.kill()
        self.desktop.xvfb.wait()
        self.desktop.xvfb = None
        self.assertEqual(self.watcher.wait(timeout=10), 1)
        self.assertEqual(one_line_of_ours(self, self.watcher.stderr.read()),
                         f"mxq: lost the connection to display '{self.desktop.display}'")

    def test_waiting_it_sleeps_and_sigterm_ends_it_with_its_saver(self):
        # Input keeps the desktop from idling and never wakes the watcher (the server counts it):
        # once started, it sleeps.
        def asleep():
            self.desktop.xdotool("mousemove_relative", "1", "0")
            return sleeps(self.watcher.pid, IDLE / 2)
        self.assertTrue(wait_until(asleep, 20, interval=0), "no wake-up while it waits")
        self.assertEqual(os.path.basename(os.readlink(f"/proc/{self.watcher.pid}/exe")), "mxq-idle", "handed over")
        with open(f"/proc/{self.watcher.pid}/maps") as maps:
            mapped = maps.read()
        for library in ("libQt6", "libxkbcommon", "libxcb-shm"):
            self.assertNotIn(library, mapped, "only what the watcher needs")
        self.saver_comes()
        saver = list(descendants(self.watcher.pid))
        self.assertEqual(len(saver), 1, "the saver runs as its child")
        second = subprocess.run([MXQ, "--idle", "5"], env=self.desktop.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(second.returncode, 0, "one watcher per desktop")
        pid = self.watcher.pid
        self.assertEqual(one_line_of_ours(self, second.stderr),
                         f"mxq: an idle watcher runs on this desktop already (PID {pid}, --idle {IDLE}): "
                         f"'kill {pid}' ends it")
        self.watcher.send_signal(signal.SIGTERM)
        self.assertEqual(self.watcher.wait(timeout=10), 0)
        self.assertTrue(wait_until(lambda: not os.path.exists(f"/proc/{saver[0]}") or
                                   open(f"/proc/{saver[0]}/stat").read().split()[2] == "Z", 10), "its saver ended too")
        self.assertTrue(wait_until(lambda: not self.shown(), 10))


class PlasmaHoldsTest(unittest.TestCase):
    def test_where_kde_serves_the_holds_its_published_state_holds_the_saver_off(self):
        desktop = small_desktop(self)
        desktop.start_session_bus()
        plasma = StateService(desktop, PLASMA)
        self.addCleanup(plasma.close)
        self.assertTrue(plasma.tell("hold"))
        watcher = start_watcher(self, desktop)
        desktop.xdotool("mousemove_relative", "1", "0")
        stays_away(self, desktop, 3 * IDLE, "a video plays: held off")
        self.assertTrue(plasma.tell("release"))
        self.assertTrue(wait_until(lambda: shown(desktop), 10 * IDLE),
                        f"idle all along: the saver comes; watcher {watcher.poll()}")


def private_system_bus(test, desktop):
    """A system bus of the test's own in the desktop's environment, with the session "c1"."""
    system = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                               "--address=unix:path=" + os.path.join(desktop.home, "system")],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    test.addCleanup(IdleTest.end, system)
    desktop.env.update(DBUS_SYSTEM_BUS_ADDRESS=system.stdout.readline().strip(), XDG_SESSION_ID="c1")


class SessionLockTest(unittest.TestCase):
    """logind's word that a locker comes: the session locks, or the machine goes to sleep."""

    def test_loginds_lock_and_sleep_end_the_saver_for_the_locker_that_comes(self):
        for word in ("lock", "sleep"):
            with self.subTest(word):
                desktop = small_desktop(self)
                private_system_bus(self, desktop)
                logind = subprocess.Popen(["/usr/bin/python3", "-c", LOGIND], env=desktop.env, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, text=True)
                self.addCleanup(IdleTest.end, logind)
                self.assertEqual(logind.stdout.readline().strip(), "owned")
                watcher = start_watcher(self, desktop)
                self.assertTrue(wait_until(lambda: shown(desktop), 10 * IDLE),
                                f"the saver comes; watcher {watcher.poll()}")
                logind.stdin.write(word + "\n")
                logind.stdin.flush()
                self.assertEqual(logind.stdout.readline().strip(), "told")
                self.assertTrue(wait_until(lambda: not shown(desktop), 10), f"{word}: the saver gives way")
                desktop.xdotool("mousemove_relative", "1", "0")
                self.assertTrue(wait_until(lambda: shown(desktop), 10 * IDLE),
                                "and the next idle time brings it again")
                self.assertIsNone(watcher.poll())


class ServerSaverLockTest(unittest.TestCase):
    """The usual locker of a bare window manager: xss-lock runs i3lock when the X server's own screen
    saver comes on, which is later than the saver. i3lock takes both grabs, trying for a short while,
    and gives up when it cannot have them."""

    def test_the_locker_that_the_servers_saver_starts_locks_over_the_saver(self):
        desktop = small_desktop(self)
        desktop.run(["xset", "s", str(3 * IDLE)], check=True)
        locker = subprocess.Popen(["xss-lock", "--", "i3lock", "--nofork", "--color=00ff00"], env=desktop.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(IdleTest.end, locker)
        self.addCleanup(lambda: subprocess.run(["pkill", "-KILL", "-x", "i3lock"]))
        watcher = start_watcher(self, desktop)
        self.assertTrue(wait_until(lambda: shown(desktop), 10 * IDLE), f"the saver comes; watcher {watcher.poll()}")
        locked = lambda: desktop.probe("geometry", "i3lock") != ""
        self.assertTrue(wait_until(locked, 10 * IDLE), "the server's saver comes on, and i3lock locks")
        self.assertFalse(shown(desktop), "the saver gave the screen up")
        desktop.xdotool("key", "x")  # the user is back: the server's blank goes, the lock stays
        self.assertTrue(wait_until(lambda: desktop.colours(0, 0, 100, 100)["nonblack"] == 100 * 100, 10),
                        "the lock is what the screen shows")
        end = time.monotonic() + 3 * IDLE
        while time.monotonic() < end:  # idle again under the lock: no saver shows over it
            self.assertTrue(locked(), "still locked")
            self.assertFalse(shown(desktop), "no saver over the lock")
            time.sleep(0.2)

    def test_with_nobody_listening_the_servers_own_blank_takes_over(self):
        desktop = small_desktop(self)
        saver = desktop.start()
        self.addCleanup(saver.stop)
        self.assertIsNotNone(desktop.window("Patterns"))
        self.assertTrue(desktop.frames(5))
        desktop.run(["xset", "s", "activate"], check=True)
        self.assertEqual(saver.wait(timeout=10), 0, "it ends for the server's saver")
        self.assertEqual(saver.error, "")
        # Started while the server's saver is on, it ends at once, grabbing and showing nothing.
        desktop.run(["xset", "s", "activate"], check=True)
        again = desktop.start()
        self.addCleanup(again.stop)
        self.assertEqual(again.wait(timeout=10), 0)
        self.assertEqual(again.error, "")


class OpenMenuTest(unittest.TestCase):
    """A menu open at the idle moment holds the saver off while it stays open; the user who closes it
    is back, and gets no saver until the next idle time."""

    def test_a_menu_closed_past_the_idle_time_brings_no_saver_until_the_next_one(self):
        desktop = small_desktop(self)
        menu = LineDriven([XPROBE, "grabber"], desktop.env)
        self.addCleanup(menu.close)
        self.assertTrue(menu.tell("grab"), "the menu holds the grabs")
        watcher = start_watcher(self, desktop)
        self.assertTrue(wait_until(lambda: descendants(watcher.pid), 10 * IDLE), "the saver is due, and waits")
        (pid, _), = descendants(watcher.pid).items()
        self.assertTrue(wait_until(lambda: sleeps(pid, 1.0), 10), "it waits cheaply")
        self.assertFalse(shown(desktop), "nothing hidden while the menu is open")
        desktop.xdotool("key", "Escape")  # the user closes the menu
        self.assertTrue(menu.tell("release"))
        stays_away(self, desktop, 1.5, "the user is back: no saver")
        self.assertTrue(wait_until(lambda: shown(desktop), 10 * IDLE), "the next idle time brings one")
        self.assertIsNone(watcher.poll())


class HungSaverTest(unittest.TestCase):
    """A saver whose loop has stopped (SIGSTOP stands for a hang) must not keep the screen: the watcher
    hears no heartbeat, ends it for good, and the X server frees the screen and the grabs."""

    def setUp(self):
        self.desktop = small_desktop(self)
        self.watcher = start_watcher(self, self.desktop)

    def stopped_saver(self):
        self.assertTrue(wait_until(lambda: shown(self.desktop), 10 * IDLE),
                        f"the saver comes; watcher {self.watcher.poll()}")
        self.assertTrue(self.desktop.frames(5))
        (pid, _), = descendants(self.watcher.pid).items()
        os.kill(pid, signal.SIGSTOP)
        self.addCleanup(lambda: subprocess.run(["kill", "-KILL", str(pid)], capture_output=True))
        return pid

    def test_a_stopped_saver_is_ended_and_the_next_idle_time_brings_a_new_one(self):
        pid = self.stopped_saver()
        self.desktop.xdotool("key", "x")
        self.assertTrue(wait_until(lambda: not shown(self.desktop), 10), "the screen is freed")
        self.assertTrue(wait_until(lambda: not os.path.exists(f"/proc/{pid}"), 10), "the stopped saver is gone")
        self.desktop.xdotool("mousemove_relative", "1", "0")
        self.assertTrue(wait_until(lambda: shown(self.desktop), 10 * IDLE), "the next idle time brings a saver")
        self.assertIsNone(self.watcher.poll())
        self.watcher.send_signal(signal.SIGTERM)
        self.assertEqual(self.watcher.wait(timeout=10), 0)
        self.assertEqual(one_line_of_ours(self, self.watcher.stderr.read()),
                         "mxq: the saver stopped answering; ended it, which frees the screen")

    def test_a_healthy_saver_that_input_does_not_end_lives_on(self):
        self.assertTrue(wait_until(lambda: shown(self.desktop), 10 * IDLE),
                        f"the saver comes; watcher {self.watcher.poll()}")
        for _ in range(3):
            self.desktop.xdotool("key", "shift")  # the user is back, with a key that yields no character
            self.assertTrue(self.desktop.frames(150), "it draws on, beating")
        self.assertTrue(shown(self.desktop))
        self.watcher.send_signal(signal.SIGTERM)
        self.assertEqual(self.watcher.wait(timeout=10), 0)
        self.assertEqual(self.watcher.stderr.read(), "", "not taken for hung")

    def test_the_watchers_end_leaves_no_saver_behind(self):
        pid = self.stopped_saver()
        self.watcher.send_signal(signal.SIGTERM)
        self.assertEqual(self.watcher.wait(timeout=10), 0)
        self.assertFalse(os.path.exists(f"/proc/{pid}"), "the stopped saver went with the watcher")
        self.assertTrue(wait_until(lambda: not shown(self.desktop), 10), "the screen is freed")


class SilentBusTest(unittest.TestCase):
    """A bus that takes the connection and never answers costs a hold heard late, never the saver."""

    def test_a_silent_session_or_system_bus_keeps_no_saver_away(self):
        for variable in ("DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"):
            with self.subTest(variable):
                desktop = small_desktop(self)
                path = os.path.join(desktop.home, "silent")
                bus = subprocess.Popen(["/usr/bin/python3", "-c", SILENT_BUS, path], stdout=subprocess.PIPE, text=True)
                self.addCleanup(IdleTest.end, bus)
                self.assertEqual(bus.stdout.readline().strip(), "listening")
                desktop.env[variable] = "unix:path=" + path
                watcher = start_watcher(self, desktop)
                self.assertTrue(wait_until(lambda: shown(desktop), 10 * IDLE),
                                f"the saver comes; watcher {watcher.poll()}")
                desktop.xdotool("key", "x")
                self.assertTrue(wait_until(lambda: not shown(desktop), 10), "a key ends it")
                watcher.send_signal(signal.SIGTERM)
                self.assertEqual(watcher.wait(timeout=10), 0, "and the watcher ends at once")


class LostBusTest(unittest.TestCase):
    def test_a_bus_that_goes_is_one_line_and_a_new_one_is_joined(self):
        desktop = small_desktop(self)
        address = "unix:path=" + os.path.join(desktop.home, "bus")
        desktop.start_session_bus(address)
        desktop.env["DBUS_SESSION_BUS_ADDRESS"] = address  # as a session names its bus: no guid
        watcher = start_watcher(self, desktop, 60)

        def holds():
            """An application's hold taken at the watcher (which waits for its name), then let go."""
            holder = subprocess.Popen(["/usr/bin/python3", "-c", HOLDER], env=desktop.env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True)
            taken = holder.stdout.readline().strip().isdigit()
            holder.stdin.close()
            holder.wait(timeout=30)
            return taken
        self.assertTrue(holds(), "the watcher serves the bus")
        desktop.bus.kill()
        desktop.bus.wait()
        os.unlink(os.path.join(desktop.home, "bus"))
        desktop.start_session_bus(address)
        desktop.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.assertTrue(holds(), "and the new bus at the same address")
        watcher.send_signal(signal.SIGTERM)
        self.assertEqual(watcher.wait(timeout=10), 0)
        self.assertEqual(one_line_of_ours(self, watcher.stderr.read()),
                         "mxq: lost the session bus, and the holds on it; joining it again once it is back")


class ShieldTest(unittest.TestCase):
    """GNOME's blank and lock, and KDE's, come at their own time: the saver under them ends, none
    comes while they are up, and the next comes at the next idle time after they go."""

    def test_the_desktops_shield_ends_the_saver_and_holds_the_next_one_off(self):
        for name in ("org.gnome.ScreenSaver", "org.freedesktop.ScreenSaver"):
            with self.subTest(name):
                desktop = small_desktop(self)
                desktop.start_session_bus()
                shield = StateService(desktop, SHIELDS[name])
                self.addCleanup(shield.close)
                watcher = start_watcher(self, desktop)
                self.assertTrue(wait_until(lambda: shown(desktop), 10 * IDLE),
                                f"the saver comes; watcher {watcher.poll()}")
                self.assertTrue(shield.tell("up"))
                self.assertTrue(wait_until(lambda: not shown(desktop), 10), "the shield ends the saver")
                desktop.xdotool("mousemove_relative", "1", "0")
                stays_away(self, desktop, 3 * IDLE, "none while the shield is up")
                self.assertTrue(shield.tell("down"))
                desktop.xdotool("mousemove_relative", "1", "0")  # unlocked: the user's input
                self.assertTrue(wait_until(lambda: shown(desktop), 10 * IDLE),
                                "the next idle time brings the saver again")
                self.assertIsNone(watcher.poll())


class IdleStartTest(unittest.TestCase):
    """The watcher as it starts: on a desktop that is idle already, beside the X server's own
    screen saver as a user or xdg-screensaver sets it, without mxq-saver."""

    def setUp(self):
        self.desktop = small_desktop(self)

    def start(self, program=MXQ, seconds=IDLE):
        """The watcher, once it is set up: its lock says who it is."""
        watcher = start_watcher(self, self.desktop, seconds, program)
        locks = os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], "mxq-idle_*.lock")
        self.assertTrue(wait_until(lambda: any(open(lock).read().startswith(f"{watcher.pid} ")
                                               for lock in glob.glob(locks))),
                        f"the watcher is set up; {watcher.poll()}")
        return watcher

    def shown(self):
        return shown(self.desktop)

    def test_a_desktop_idle_already_gets_the_saver_at_once(self):
        time.sleep(IDLE + 0.5)  # no input since the server started: idle for longer than IDLE
        watcher = self.start()
        self.assertTrue(wait_until(self.shown, IDLE), f"the saver comes at once; watcher {watcher.poll()}")

    def test_the_servers_saver_turned_off_after_the_start_holds_it_off_until_it_is_on_again(self):
        watcher = self.start()
        self.desktop.run(["xset", "s", "off"], check=True)  # as xdg-screensaver suspend does
        self.desktop.xdotool("mousemove_relative", "1", "0")  # the idle time counts from here
        stays_away(self, self.desktop, 3 * IDLE, "held off")
        self.desktop.run(["xset", "s", "on"], check=True)  # as xdg-screensaver resume does
        self.assertTrue(wait_until(self.shown, 10 * IDLE), f"the saver comes; watcher {watcher.poll()}")

    def test_the_servers_saver_off_before_the_start_is_the_users_setting(self):
        self.desktop.run(["xset", "s", "off"], check=True)
        watcher = self.start()
        self.desktop.xdotool("mousemove_relative", "1", "0")
        self.assertTrue(wait_until(self.shown, 10 * IDLE), f"the saver comes; watcher {watcher.poll()}")

    def test_on_gnome_a_blank_screen_delay_not_longer_is_told_once(self):
        # GNOME's defaults: blank after 300 s.
        self.desktop.env.update(XDG_CURRENT_DESKTOP="ubuntu:GNOME", GSETTINGS_BACKEND="memory")
        for seconds, told in ((300, True), (301, True), (299, False)):
            with self.subTest(seconds=seconds):
                watcher = self.start(seconds=seconds)
                watcher.send_signal(signal.SIGTERM)
                self.assertEqual(watcher.wait(timeout=10), 0)
                error = watcher.stderr.read()
                if told:
                    when = "as soon as" if seconds == 300 else "before"
                    self.assertEqual(one_line_of_ours(self, error),
                                     f"mxq: GNOME blanks the screen after 300 s, {when} the saver's {seconds} s: "
                                     "set a longer Blank Screen Delay in Settings, Power (gsettings set "
                                     "org.gnome.desktop.session idle-delay SECONDS), or a shorter --idle")
                else:
                    self.assertEqual(error, "")

    def test_without_mxq_saver_mxq_runs_the_saver(self):
        folder = tempfile.mkdtemp(prefix="mxq-no-saver-")
        self.addCleanup(shutil.rmtree, folder)
        for program in (MXQ, MXQ_IDLE):
            shutil.copy(program, folder)
        watcher = self.start(os.path.join(folder, os.path.basename(MXQ)))
        self.desktop.xdotool("mousemove_relative", "1", "0")
        self.assertTrue(wait_until(self.shown, 10 * IDLE), f"the saver comes; watcher {watcher.poll()}")
        self.desktop.xdotool("key", "x")
        self.assertTrue(wait_until(lambda: not self.shown(), 10), "a key ends it")
        self.assertIsNone(watcher.poll())


class MutterIdleTest(unittest.TestCase):
    """GNOME: mutter nested in the Xvfb as a Wayland compositor, on a session bus of its own, which
    offers no idle protocol but its idle monitor on the bus; input from xdotool on the Xvfb."""

    def setUp(self):
        self.desktop = Desktop(1024, 768)
        self.addCleanup(self.desktop.close)
        self.mutter_window = self.desktop.start_mutter()

    def test_a_desktop_idle_already_gets_the_saver_at_once(self):
        time.sleep(IDLE + 0.5)  # no input since mutter started: idle for longer than IDLE
        watcher = start_watcher(self, self.desktop)
        self.assertTrue(wait_until(lambda: list(descendants(watcher.pid)), IDLE),
                        f"the saver comes at once; watcher {watcher.poll()}")

    def test_it_comes_goes_on_a_key_comes_again_and_says_the_fallback_once(self):
        watcher = start_watcher(self, self.desktop)
        self.desktop.xdotool("mousemove", "400", "300")  # over mutter's window, which then has the keys
        for time_ in ("first", "second"):
            saver = wait_until(lambda: list(descendants(watcher.pid)), 10 * IDLE)
            self.assertTrue(saver, f"the saver comes a {time_} time; watcher {watcher.poll()}")
            self.assertTrue(self.desktop.frames(5, title=self.mutter_window), "it draws in mutter's window")
            self.desktop.xdotool("key", "x")
            self.assertTrue(wait_until(lambda: not descendants(watcher.pid), 10), "a key ends it")
        self.assertIsNone(watcher.poll())
        watcher.send_signal(signal.SIGTERM)
        self.assertEqual(watcher.wait(timeout=10), 0)
        self.assertEqual(one_line_of_ours(self, watcher.stderr.read()),
                         "mxq: the compositor has no layer shell (zwlr_layer_shell_v1): full-screen windows instead")


@unittest.skipUnless(os.path.isdir("/run/systemd/seats"), "GNOME Shell has a shield only where logind keeps seats")
class GnomeShellTest(unittest.TestCase):
    """GNOME Shell itself nested in the Xvfb, with its own screen shield (SetActive, as its idle
    fade and its lock raise it): the saver under it ends, none comes while it stands, and the next
    idle time after it brings one again."""

    def setUp(self):
        self.desktop = Desktop(1024, 768)
        self.addCleanup(self.desktop.close)
        self.shell_window = self.desktop.start_gnome_shell()

    def shield(self, up):
        self.desktop.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell.ScreenShield", "--object-path",
                          "/org/gnome/ScreenSaver", "--method", "org.gnome.ScreenSaver.SetActive",
                          "true" if up else "false"], check=True)

    def test_the_shells_shield_ends_the_saver_and_the_next_idle_time_after_it_brings_one(self):
        watcher = start_watcher(self, self.desktop)
        self.desktop.xdotool("mousemove", "500", "400")  # over the shell's window
        self.assertTrue(wait_until(lambda: descendants(watcher.pid), 10 * IDLE),
                        f"the saver comes; watcher {watcher.poll()}")
        self.assertTrue(self.desktop.frames(5, title=self.shell_window), "it draws in the shell's window")
        self.shield(True)
        self.assertTrue(wait_until(lambda: not descendants(watcher.pid), 10), "the shield ends the saver")
        end = time.monotonic() + 3 * IDLE
        while time.monotonic() < end:
            self.assertFalse(descendants(watcher.pid), "none comes under the shield")
            time.sleep(0.2)
        self.shield(False)
        self.desktop.xdotool("mousemove_relative", "1", "0")  # the user, back
        self.assertTrue(wait_until(lambda: descendants(watcher.pid), 10 * IDLE),
                        f"the next idle time brings the saver again; watcher {watcher.poll()}")


class IdleValuesTest(unittest.TestCase):
    def test_a_bad_idle_time_is_one_line_and_1(self):
        # The values themselves are the options' unit table's; here the program's answer to one.
        desktop = small_desktop(self)
        done = subprocess.run([MXQ, "--idle", "0"], env=desktop.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(one_line_of_ours(self, done.stderr),
                         "mxq: --idle: '0' is not a number of seconds from 1 to 86400")
        self.assertEqual(desktop.probe("geometry", "Patterns"), "", "nothing started")


class LockRefusedTest(unittest.TestCase):
    @unittest.skipIf(os.geteuid() != 0, "runs the programs as another user, which needs root")
    def test_a_runtime_folder_the_user_cannot_write_in_is_one_line_and_1(self):
        # As an ordinary user: root writes anywhere. Several watchers or savers at once would each
        # run a saver at the same idle time.
        desktop = small_desktop(self)
        home, (mxq, _, _), sanitizers = home_for_nobody("mxq-lock-", [MXQ, MXQ_SAVER, MXQ_IDLE])
        self.addCleanup(shutil.rmtree, home, True)
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime)
        os.chown(runtime, NOBODY, NOBODY)
        os.chmod(runtime, 0o500)
        env = dict(desktop.env, HOME=home, XDG_RUNTIME_DIR=runtime, **sanitizers)
        lock = os.path.join(runtime, f"mxq-%sx11_{desktop.display}.lock")
        for words, what, name in (([], "the saver", ""), (["--idle", "2"], "the idle watcher", "idle_")):
            with self.subTest(what):
                done = subprocess.run(as_nobody(mxq, *words), env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(one_line_of_ours(self, done.stderr),
                                 f"mxq: cannot open the lock {lock % name} (Permission denied); make it and its "
                                 f"folder yours to start {what}")
        self.assertEqual(desktop.probe("geometry", "Patterns"), "", "nothing started")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
