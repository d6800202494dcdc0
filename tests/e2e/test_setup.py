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
    ENVIRONMENT = {}

    def setUp(self):
        # Cleanups, not tearDown: they run also when setUp fails.
        self.desktop = Desktop(800, 600, window_manager="openbox")
        self.addCleanup(self.desktop.close)
        self.desktop.env.update(self.ENVIRONMENT)
        if self.SETTINGS:
            self.desktop.write_settings(self.SETTINGS)
        self.saver = self.desktop.start("/c")
        self.addCleanup(self.saver.stop)
        self.assertIsNotNone(self.desktop.window("Patterns"))
        self.dialog = self.desktop.window("Screen Saver Setup")
        self.assertIsNotNone(self.dialog, f"exit code {self.saver.process.poll()}")
        wait_until(lambda: self.desktop.run(["xdotool", "getactivewindow", "getwindowname"]).strip()
                   == "Screen Saver Setup")



class SetupTest(SetupCase):
    def test_the_dialog_shows_over_a_black_saver_with_the_pointer(self):
        x, y, width, height = self.dialog
        self.assertGreater(width, 300)
        self.assertEqual(self.desktop.probe("cursor"), "visible")
        self.assertTrue(self.desktop.frames(20), "the saver ticks behind the dialog")
        self.assertEqual(self.desktop.colours(0, 400, 800, 200)["nonblack"], 0, "trails off: black behind the dialog")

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


class ErrorBoxTest(unittest.TestCase):
    """Both error boxes (invalid text, a Save that fails) are painted on the screen under each
    window manager: their client area read back from the screen, not from the box's own window
    (a box whose window holds its picture can still show black on the screen)."""

    def check_painted_box(self, desktop):
        box = desktop.window("TORV")
        self.assertIsNotNone(box, "the error box")
        x, y, width, height = box
        inside = (x + 4, y + 4, width - 8, height - 8)
        area = inside[2] * inside[3]
        # Mostly the box's light background: a black client area fails.
        self.assertTrue(wait_until(lambda: desktop.colours(*inside)["nonblack"] > area * 0.9),
                        f"painted: {desktop.colours(*inside)} of {area}")
        desktop.xdotool("key", "Return")  # its OK
        self.assertTrue(wait_until(lambda: not desktop.visible_window_id("TORV")))

    def test_both_boxes_are_painted_under_each_window_manager(self):
        for window_manager in ("openbox", "xfwm4"):
            with self.subTest(window_manager=window_manager):
                desktop = Desktop(800, 600, window_manager=window_manager)
                self.addCleanup(desktop.close)
                os.makedirs(desktop.settings_file())  # a folder where the file goes: Save fails
                saver = desktop.start("/c")
                self.addCleanup(saver.stop)
                self.assertIsNotNone(desktop.window("Screen Saver Setup"))
                wait_until(lambda: desktop.run(["xdotool", "getactivewindow", "getwindowname"]).strip()
                           == "Screen Saver Setup")
                desktop.xdotool("key", "BackSpace")  # the selected "8" goes: an empty box
                self.check_painted_box(desktop)
                desktop.xdotool("type", "8")
                desktop.xdotool("key", "Tab")  # to "Save"
                desktop.xdotool("key", "Return")
                self.check_painted_box(desktop)
                self.assertTrue(saver.running(), "a failed Save keeps the dialog")


class GnomeThemeTest(SetupCase):
    """Under GNOME's theme Qt presses a focused button with Enter too: on the check box it must
    neither toggle it nor save."""
    ENVIRONMENT = {"QT_QPA_PLATFORMTHEME": "gnome"}

    def test_enter_on_the_check_box_leaves_it_and_saves_only_from_save(self):
        for _ in range(5):  # from the first box past "Save" and three boxes to "Show Trails"
            self.desktop.xdotool("key", "Tab")
        self.desktop.xdotool("key", "Return")
        self.assertTrue(self.saver.running(), "Enter there saves nothing")
        for _ in range(3):  # on to "Save"
            self.desktop.xdotool("key", "Tab")
        self.desktop.xdotool("key", "Return")
        self.assertEqual(self.saver.wait(), 0)
        with open(self.desktop.settings_file()) as file:
            self.assertIn("BugTrails=0\n", file.read(), "the box was not toggled")


class SetupWindowsTest(SetupCase):
    def test_a_minimised_dialog_comes_back_in_place_over_the_saver_with_its_focus(self):
        self.desktop.xdotool("key", "Tab")  # the focus to "Save"
        dialog_id = self.desktop.visible_window_id("Screen Saver Setup")
        self.desktop.xdotool("windowminimize", dialog_id)  # as the title bar's button does
        self.assertTrue(wait_until(lambda: self.desktop.window("Screen Saver Setup", timeout=0) == self.dialog
                                   and self.desktop.window("Patterns", timeout=0) == (0, 0, 800, 600)
                                   and self.desktop.run(["xdotool", "getactivewindow", "getwindowname"]).strip()
                                   == "Screen Saver Setup"), "both windows back, the dialog active")
        for title in ["Screen Saver Setup", "Patterns"]:
            state = self.desktop.run(["xprop", "-id", self.desktop.visible_window_id(title), "WM_STATE"])
            self.assertIn("Normal", state, title)
        self.desktop.xdotool("key", "Return")  # "Save" kept the focus
        self.assertEqual(self.saver.wait(), 0)
        self.assertTrue(os.path.exists(self.desktop.settings_file()))

    def test_the_window_managers_close_of_the_saver_ends_the_program(self):
        self.assertEqual(self.desktop.probe("close", "Patterns"), "")
        self.assertEqual(self.saver.wait(), 0)
        self.assertFalse(os.path.exists(self.desktop.settings_file()), "closing writes nothing")

    def test_the_frame_offers_only_move_and_close(self):
        hints = self.desktop.run(["xprop", "-id", self.desktop.visible_window_id("Screen Saver Setup"),
                                  "_MOTIF_WM_HINTS"])
        functions = int(hints.split("=")[1].split(",")[1], 16)
        self.assertEqual(functions, 0x04 | 0x20, hints)  # move and close

    def test_both_windows_carry_the_icon(self):
        for title in ["Screen Saver Setup", "Patterns"]:
            icon = self.desktop.run(["xprop", "-id", self.desktop.visible_window_id(title), "_NET_WM_ICON"])
            self.assertIn("Icon (32 x 32)", icon, title)


class ToolkitOptionsTest(unittest.TestCase):
    """The command line is the program's own: Qt's options do nothing."""

    def setUp(self):
        self.desktop = Desktop(800, 600, window_manager="openbox")

    def tearDown(self):
        self.desktop.close()

    def trails_box_half(self, *arguments):
        """The colours of the left half of the "Show Trails" check box, where its box is drawn."""
        saver = self.desktop.start("/c", *arguments)
        try:
            x, y, width, height = self.desktop.window("Screen Saver Setup")
            scale = width / 416
            area = [x + round(272 * scale), y + round(64 * scale), round(48 * scale), round(17 * scale)]
            # Once painted (the box's frame drawn on a white fill), and two looks agree.
            looks = [None]

            def painted():
                look = self.desktop.colours(*area)
                settled = look == looks[-1] and look["white"] < look["nonblack"]
                looks.append(look)
                return settled
            self.assertTrue(wait_until(painted, 30, interval=0.2), f"the dialog paints: {looks[-1]}")
            return looks[-1]
        finally:
            saver.stop()

    def test_reverse_does_not_mirror_the_dialog(self):
        self.assertEqual(self.trails_box_half("-reverse"), self.trails_box_half())

    def test_platform_and_display_options_leave_it_on_this_desktop(self):
        for arguments in [["-platform", "offscreen"], ["-display", ":9999"], ["-style", "nothing"]]:
            with self.subTest(arguments=arguments):
                saver = self.desktop.start(*arguments)
                try:
                    self.assertEqual(self.desktop.window("Patterns"), (0, 0, 800, 600), saver.process.poll())
                    self.desktop.xdotool("key", "x")
                    self.assertEqual(saver.wait(), 0)
                finally:
                    saver.stop()


class SetupWithTrailsTest(SetupCase):
    SETTINGS = "[Options]\nBugTrails=1\n"

    def test_the_saver_turns_white_behind_the_dialog(self):
        def white():
            return self.desktop.colours(0, 400, 800, 200)["white"]
        self.assertTrue(wait_until(lambda: white() > 800 * 200 * 9 // 10), white())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
