"""The painter's own test program (the core's pixels against what the X server shows, table of
lines and all) under a private Xvfb."""

import os
import subprocess
import sys
import unittest

from desktop import Desktop


class PainterTest(unittest.TestCase):
    def test_the_x_server_draws_exactly_the_cores_pixels(self):
        # The painter's own test program, table of lines and all, under a real X server.
        desktop = Desktop(640, 480)
        self.addCleanup(desktop.close)
        run = subprocess.run([os.environ["PAINTER_TESTS"]], env=desktop.env, capture_output=True, text=True,
                             timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout[-4000:] + run.stderr[-2000:])
        self.assertIn("[  PASSED  ]", run.stdout)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
