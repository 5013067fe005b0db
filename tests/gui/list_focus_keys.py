#!/usr/bin/env python3
"""The window's keys work wherever the focus is, on a desktop with a window manager
(openbox), with real clicks and keys: after a click on a Blur check box in the faces list,
Space runs the analysis and never turns that check box back, and Ctrl+S still opens the
save dialog."""

import os
import shutil
import sys
import tempfile
import time

from xdriver import BLUE, READOUT, keys, on_desktop, pixels_of, screenshot, sh, step

PROGRAM, FIXTURES = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="veloram-keys-")
# A ticked check box in the list, as GTK's default theme draws it.
TICK = (75, 146, 231)
# The strip under the label of a track that is not blurred; a blurred one's label is on
# its colour.
DARK_STRIP = (24, 24, 24)
PICTURE_WIDTH = 512 + 2 * 5


def dark_label_pixels(main):
    return len(pixels_of(screenshot(main, PICTURE_WIDTH), DARK_STRIP))


movie = os.path.join(WORK, "astronaut.mp4")
sh("ffmpeg", "-v", "error", "-y", "-loop", "1", "-i", os.path.join(FIXTURES, "astronaut.png"),
   "-t", "3", "-r", "10", "-vf", "scale=512:512", "-pix_fmt", "yuv420p", "-c:v", "libx264",
   movie)

try:
    with on_desktop([PROGRAM, movie], WORK) as app:
        main = app.wait_window(r"\(-?[0-9]+,-?[0-9]+\)/\(512,512\)$", timeout=60)
        time.sleep(1)
        blurred = dark_label_pixels(main)

        def unmasked():
            """True while track 0's label says it is not blurred."""
            return dark_label_pixels(main) > blurred + 300

        step("a click on track 0's ticked Blur check box in the list unticks it")
        shot = screenshot(main)
        ids = [p for p in pixels_of(shot, BLUE) if p[0] > shot[0] + PICTURE_WIDTH]
        assert ids, "track 0 is not in the faces list"
        row_y = (min(p[1] for p in ids) + max(p[1] for p in ids)) // 2
        ticks = [p for p in pixels_of(shot, TICK) if abs(p[1] - row_y) < 12]
        assert ticks, "no ticked Blur check box in track 0's row"
        tick_x = (min(p[0] for p in ticks) + max(p[0] for p in ticks)) // 2
        sh("xdotool", "mousemove", "--sync", str(tick_x), str(row_y), "click", "1")
        time.sleep(1)
        assert unmasked(), "the click did not unmask track 0"

        step("Space, with the list focused, runs the analysis to its end")
        app.run_to_end()
        assert unmasked(), "Space changed track 0's blur choice"

        step("Ctrl+S after a click in the list opens the save dialog")
        sh("xdotool", "mousemove", "--sync", str(tick_x), str(row_y + 200), "click", "1")
        time.sleep(0.5)
        sh("xdotool", "key", "ctrl+s")
        dialog = app.wait_window("^Save Movie File$", timeout=30)
        keys(dialog, "Escape")
        app.wait_closed(dialog)
        assert unmasked(), "the keys changed track 0's blur choice"
        app.wait_window(READOUT)
        app.quit()
        step("all steps passed")
finally:
    shutil.rmtree(WORK, ignore_errors=True)
