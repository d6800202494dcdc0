"""The real "mxq /c" under a private X server with openbox: the setup dialog over the black
window, driven from the keyboard; Save writes the file, invalid text brings the error box, and
closing the dialog ends the program without writing."""

import os
import sys
import unittest

from desktop import Desktop, wait_until


class SetupCase(unittest.TestCase):
    """Opens "mxq /c" with the given settings file and waits for the dialog to be active."""
    SETTINGS = ""

    def setUp(self):
        self.desktop = Desktop(800, 600, window_manager="openbox")
        if self.SETTINGS:
            self.desktop.write_settings(self.SETTINGS)
        self.saver = self.desktop.start("/c")
        self.assertIsNotNone(self.desktop.window("Patterns"))
        self.dialog = self.desktop.window("Screen Saver Setup")
        self.assertIsNotNone(self.dialog, f"exit code {self.saver.process.poll()}")
        wait_until(lambda: self.desktop.run(["xdotool", "getactivewindow", "getwindowname"]).strip()
                   == "Screen Saver Setup")

    def tearDown(self):
        self.saver.stop()
        self.desktop.close()


class SetupTest(SetupCase):
    def test_the_dialog_shows_over_a_black_saver_with_the_pointer(self):
        x, y, width, height = self.dialog
        self.assertGreater(width, 300)
        self.assertEqual(self.desktop.probe("cursor"), "visible")
        self.assertTrue(self.desktop.frames(20), "the saver ticks behind the dialog")
        colours = dict(pair.split("=") for pair in self.desktop.probe("colours", "0", "400", "800", "200").split())
        self.assertEqual(int(colours["nonblack"]), 0, "trails off: black behind the dialog")

    def test_keyboard_save_writes_the_file_and_ends(self):
        self.desktop.xdotool("type", "12")  # over the selected text of the first box
        self.desktop.xdotool("key", "Tab")  # to "Save"
        self.desktop.xdotool("key", "Return")
        self.assertEqual(self.saver.wait(), 0)
        with open(self.desktop.settings_file()) as file:
            self.assertEqual(file.read(), "[Options]\nNumBugs=12\nBugThick=9\nBugLength=9\nBugSpeed=8\n"
                                          "BugTrails=0\nBugBounce=5\n")

    def test_invalid_text_brings_the_error_box_and_closing_writes_nothing(self):
        self.desktop.xdotool("key", "BackSpace")  # the selected "8" goes: an empty box
        self.assertTrue(wait_until(lambda: self.desktop.visible_window_id("TORV")), "the error box")
        self.desktop.xdotool("key", "Return")  # its OK
        self.assertTrue(wait_until(lambda: not self.desktop.visible_window_id("TORV")))
        self.assertTrue(self.saver.running())
        self.desktop.xdotool("key", "alt+F4")  # the window manager's close
        self.assertEqual(self.saver.wait(), 0)
        self.assertFalse(os.path.exists(self.desktop.settings_file()))


class SetupWithTrailsTest(SetupCase):
    SETTINGS = "[Options]\nBugTrails=1\n"

    def test_the_saver_turns_white_behind_the_dialog(self):
        def white():
            colours = dict(pair.split("=") for pair in self.desktop.probe("colours", "0", "400", "800", "200").split())
            return int(colours["white"])
        self.assertTrue(wait_until(lambda: white() > 800 * 200 * 9 // 10), white())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
