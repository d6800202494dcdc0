"""The real saver under a private X server with real X input: it covers the screen, hides the
pointer, draws the swarm, ends with 0 on the closing inputs and keeps running on the others."""

import argparse
import subprocess
import sys
import unittest

from desktop import XPROBE, Desktop, LineDriven, one_line_of_ours, sleeps, wait_until, wakeups

WINDOW_MANAGER = None
SIZE = (800, 600)


class SaverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(*SIZE, window_manager=WINDOW_MANAGER)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.saver = self.desktop.start()
        window = self.desktop.window("Patterns")
        if window is None:
            self.saver.stop()
            self.fail(f"no saver window; exit code {self.saver.process.returncode}: {self.saver.error}"
                      f" (X server {self.desktop.xvfb.poll()})")
        self.assertEqual(window, (0, 0) + SIZE)
        self.desktop.xdotool("mousemove", "400", "300")  # the first move: only recorded
        self.assertTrue(self.desktop.frames(), "the saver draws")

    def tearDown(self):
        self.saver.stop()

    def test_covers_the_screen_hides_the_pointer_and_draws_the_swarm(self):
        self.assertEqual(self.desktop.probe("cursor"), "hidden")
        colours = self.desktop.colours(0, 0, *SIZE)
        self.assertGreater(colours["nonblack"], 50, "bugs are drawn")
        self.assertEqual(colours["white"], 0, "the white of a new bitmap never shows")
        self.assertEqual(self.desktop.probe("rival", "0.5"), "Patterns", "a window mapped later stays below")
        if WINDOW_MANAGER:
            window = self.desktop.visible_window_id("Patterns")
            state = self.desktop.run(["xprop", "-id", window, "_NET_WM_STATE"])
            self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.assertTrue(self.desktop.frames(50))
        self.assertTrue(self.saver.running(), "a still pointer keeps it running")

    def test_inputs_that_yield_no_character_keep_it_running(self):
        for key in ["Tab", "shift+Tab", "Shift_L", "Control_L", "Alt_L", "F1", "F5", "Left", "Up", "Insert",
                    "Delete", "Home", "End", "Prior", "Next", "Caps_Lock", "Caps_Lock", "Num_Lock", "Num_Lock"]:
            self.desktop.xdotool("key", key)
            self.assertTrue(self.desktop.frames() and self.saver.running(), key)
        for button in ["3", "2"]:
            self.desktop.xdotool("click", button)
            self.assertTrue(self.desktop.frames() and self.saver.running(), f"button {button}")
        self.desktop.xdotool("mousedown", "1")
        self.assertTrue(self.desktop.frames() and self.saver.running(), "a held left button")
        self.desktop.xdotool("key", "x")
        self.assertEqual(self.saver.wait(), 0)
        self.assertEqual(self.desktop.probe("cursor"), "visible")
        self.desktop.xdotool("mouseup", "1")

    def check_closes(self, *inputs):
        for action in inputs:
            self.desktop.xdotool(*action)
        self.assertEqual(self.saver.wait(), 0, inputs)
        self.assertEqual(self.desktop.probe("cursor"), "visible")

    def test_closing_inputs(self):
        self.saver.stop()
        cases = [[("key", k)] for k in ["a", "7", "comma", "space", "Return", "Escape", "BackSpace", "ctrl+a"]]
        cases += [[("click", "1")], [("mousemove_relative", "1", "0")], [("mousemove_relative", "0", "1")]]
        for case in cases:
            with self.subTest(case=case):
                self.setUp()
                self.check_closes(*case)


class Grabber(LineDriven):
    """An application with the keyboard's focus whose menu can hold the keyboard and pointer
    grabs, as an open menu does; it counts the key presses that reach it."""

    def __init__(self, desktop):
        super().__init__([XPROBE, "grabber"], desktop.env)

    def count(self, what):
        self.process.stdin.write(what + "\n")
        self.process.stdin.flush()
        return int(self.process.stdout.readline().strip().split("=")[1])

    def keys(self):
        return self.count("keys")

    def focus_outs(self):
        return self.count("focus-outs")


class KeyboardTest(unittest.TestCase):
    """The keys typed to end the saver end it, and never reach a window that it hides."""

    def setUp(self):
        self.desktop = Desktop(*SIZE, window_manager=WINDOW_MANAGER)
        self.addCleanup(self.desktop.close)
        self.grabber = Grabber(self.desktop)
        self.addCleanup(self.grabber.close)

    def start(self):
        saver = self.desktop.start()
        self.addCleanup(saver.stop)
        return saver

    def test_while_another_program_holds_the_grabs_nothing_is_hidden_and_a_key_ends_it_after(self):
        self.assertTrue(self.grabber.tell("grab"), "the menu holds the grabs")
        saver = self.start()
        # Its window is made, and it has gone on trying for a while (a tick each): still unmapped.
        self.assertTrue(wait_until(lambda: self.desktop.run(["xdotool", "search", "--name", "^Patterns$"]).strip()),
                        f"the saver made its window; exit {saver.process.poll()}: {saver.error}")
        tried = wakeups(saver.process.pid)
        self.assertTrue(wait_until(lambda: wakeups(saver.process.pid) > tried + 8), "the saver goes on trying")
        self.assertIsNone(self.desktop.visible_window_id("Patterns"), "nothing hidden while the menu has the keys")
        self.assertEqual(self.desktop.probe("cursor"), "visible")
        self.assertTrue(self.grabber.tell("release"))
        self.assertIsNotNone(self.desktop.window("Patterns"), "shown once the grabs are free")
        self.assertTrue(self.desktop.frames())
        self.assertEqual(self.desktop.probe("cursor"), "hidden")
        self.assertFalse(self.grabber.tell("grab"), "the saver holds the grabs now")
        before = self.grabber.keys()
        self.desktop.xdotool("key", "x")
        self.assertEqual(saver.wait(), 0, "the key ended the saver")
        self.assertEqual(self.grabber.keys(), before, "and never reached the window it hid")

    def test_while_another_program_holds_the_pointer_alone_its_window_keeps_the_focus_and_every_key(self):
        self.assertTrue(self.grabber.tell("grab-pointer"), "a button held in the window, or a drag")
        saver = self.start()
        self.assertTrue(wait_until(lambda: self.desktop.run(["xdotool", "search", "--name", "^Patterns$"]).strip()),
                        f"the saver made its window; exit {saver.process.poll()}")
        self.assertTrue(saver.woken(8), "it goes on trying")
        self.assertEqual(self.grabber.focus_outs(), 0, "the focused window never lost the keyboard to it")
        typed = "thequickbrownfoxjumpsoverthelazydog" * 3
        self.desktop.xdotool("type", "--delay", "5", typed)
        self.assertEqual(self.grabber.keys(), len(typed), "every key reached the focused window")
        self.assertEqual(self.grabber.focus_outs(), 0)
        self.assertEqual(saver.wait(), 0, "the user is back: the saver that never showed ends")
        self.assertEqual(saver.error, "")

    def test_waiting_is_cheap_and_said_once_and_ends_when_the_user_is_back(self):
        self.assertTrue(self.grabber.tell("grab"), "an open menu")
        saver = self.start()
        self.assertTrue(wait_until(lambda: self.desktop.run(["xdotool", "search", "--name", "^Patterns$"]).strip()),
                        f"the saver made its window; exit {saver.process.poll()}")
        self.assertTrue(sleeps(saver.process.pid, 2.0), "a few wake-ups a second while it waits")
        self.assertTrue(saver.woken(8), "past the time it says so")
        self.assertIsNone(self.desktop.visible_window_id("Patterns"))
        self.desktop.xdotool("key", "Escape")  # the menu's: the user is back, the grab still held
        self.assertEqual(saver.wait(), 0, "the saver that never showed ends")
        self.assertEqual(one_line_of_ours(self, saver.error),
                         "mxq: another program holds the keyboard or the pointer (an open menu, a held button): the "
                         "saver shows once it lets go, unless the user is back first")
        self.assertIsNone(self.desktop.visible_window_id("Patterns"), "and never showed")

    def test_a_grab_broken_while_shown_is_taken_back(self):
        # The server's grab-breaking key (XKB's Ungrab action, Ctrl+Alt+KP_Divide where enabled).
        self.desktop.run(["setxkbmap", "-option", "grab:break_actions"], check=True)
        saver = self.start()
        self.assertIsNotNone(self.desktop.window("Patterns"))
        self.assertTrue(self.desktop.frames())
        self.desktop.xdotool("key", "ctrl+alt+KP_Divide")
        self.assertTrue(self.desktop.frames() and saver.running(), "the break is no key that ends it")
        before = self.grabber.keys()
        self.desktop.xdotool("key", "x")
        self.assertEqual(saver.wait(), 0, "the key ended the saver")
        self.assertEqual(self.grabber.keys(), before, "and never reached the window it hid")

    def test_keys_follow_the_keymap_as_it_is_now(self):
        saver = self.start()
        self.assertIsNotNone(self.desktop.window("Patterns"))
        self.assertTrue(self.desktop.frames())
        # A spare keycode bound, while the saver runs, to a symbol that the layout lacks.
        self.desktop.run(["xmodmap", "-e", "keycode 200 = Cyrillic_a"], check=True)
        self.desktop.xdotool("key", "Cyrillic_a")
        self.assertEqual(saver.wait(), 0, "the new key yields a character")


class RaiseWarTest(unittest.TestCase):
    """A program that raises a full-screen window of its own every 5 ms, as one that fights for the
    top does: it never shows over the saver."""

    def test_a_window_that_raises_itself_over_and_over_never_shows_above_it(self):
        desktop = Desktop(*SIZE, window_manager=WINDOW_MANAGER)
        self.addCleanup(desktop.close)
        saver = desktop.start()
        self.addCleanup(saver.stop)
        self.assertIsNotNone(desktop.window("Patterns"))
        raiser = subprocess.Popen([XPROBE, "raiser", "5"], env=desktop.env)
        self.addCleanup(lambda: (raiser.kill(), raiser.wait()))
        self.assertTrue(wait_until(lambda: desktop.probe("ids", "raiser")), "the raiser's window is up")
        # Its grey in a corner where the swarm rarely is, looked at again and again.
        seen = sum(desktop.colours(0, 0, 2, 2)["nonblack"] == 4 for _ in range(100))
        self.assertLessEqual(seen, 3, f"the raiser showed in {seen} of 100 looks")
        self.assertTrue(desktop.frames(20), "the saver draws on")
        self.assertTrue(saver.running())


class LifecycleTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(*SIZE, window_manager=WINDOW_MANAGER)

    def tearDown(self):
        self.desktop.close()

    def test_one_instance_a_killed_one_frees_the_lock_and_signals_end_it_in_order(self):
        first = self.desktop.start()
        self.assertIsNotNone(self.desktop.window("Patterns"))
        second = self.desktop.start()
        self.assertEqual(second.wait(timeout=5), 0)
        self.assertTrue(first.running(), "the running instance is not disturbed")
        first.stop()  # killed outright
        third = self.desktop.start()
        self.assertIsNotNone(self.desktop.window("Patterns"))
        self.assertEqual(self.desktop.probe("cursor"), "hidden")
        third.process.terminate()
        self.assertEqual(third.wait(), 0)
        first.stop()
        self.assertEqual(self.desktop.probe("cursor"), "visible")

    def test_no_display_ends_with_255(self):
        self.desktop.env["DISPLAY"] = ":9999"
        saver = self.desktop.start()
        self.assertEqual(saver.wait(), 255)
        self.assertEqual(saver.error.strip().splitlines(), ["mxq: cannot open display ':9999'"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--window-manager", choices=["none", "openbox"], default="none")
    options, rest = parser.parse_known_args()
    WINDOW_MANAGER = None if options.window_manager == "none" else options.window_manager
    unittest.main(argv=[sys.argv[0], "-v", *rest])
