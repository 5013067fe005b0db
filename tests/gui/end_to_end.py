#!/usr/bin/env python3
"""Drives the built Veloram from outside, as a person would: keys and clicks with
xdotool, screenshots with ffmpeg's X11 grabber. Every wait has a time limit, so an
unexpected box fails the run instead of hanging it."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from xdriver import BLUE, READOUT, Program, keys, pixels_of, screenshot, sh, step

PROGRAM, FIXTURES = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="veloram-e2e-")


# The picture and its border, at the window's left: the faces list beside it shows track
# 0's colour too.
PICTURE_WIDTH = 512 + 2 * 5

movie = os.path.join(WORK, "astronaut pan.mp4")
sh("ffmpeg", "-v", "error", "-y", "-loop", "1", "-i", os.path.join(FIXTURES, "astronaut.png"),
   "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "2", "-r", "10",
   "-vf", "scale=512:512", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-c:a", "aac",
   "-shortest", movie)

env = dict(os.environ, HOME=WORK, GSETTINGS_BACKEND="memory")
app = Program([PROGRAM], env=env)
wait_window = app.wait_window
try:
    step("the About screen comes up and ends on a key")
    app.dismiss_about()

    step("File > Open picks the movie in the real file dialog")
    main = wait_window(READOUT)
    app.open_movie(main, movie)
    wait_window(r"\(-?[0-9]+,-?[0-9]+\)/\(512,512\)$", timeout=30)

    step("Space runs the analysis to 'Finish the process'")
    keys(main, "space")
    done = wait_window("^Confirm$", timeout=120)
    keys(done, "Return")
    wait_window("^Confirm$", gone=True)
    time.sleep(0.5)

    step("a right click on the boxed face turns its box into a thin dashed outline, a second "
         "brings the box back")
    blue = pixels_of(screenshot(main, PICTURE_WIDTH), BLUE)
    assert len(blue) > 100, f"no box on screen ({len(blue)} blue pixels)"
    xs = sorted(p[0] for p in blue)
    ys = sorted(p[1] for p in blue)
    cx, cy = (xs[0] + xs[-1]) // 2, (ys[0] + ys[-1]) // 2
    # Inside the face, halfway between the box's top (drawn with the blur's margin
    # around the face) and the label at its centre.
    click_x, click_y = cx, (ys[0] + cy) // 2
    sh("xdotool", "mousemove", "--sync", str(click_x), str(click_y), "click", "3")
    time.sleep(0.5)
    unmasked = len(pixels_of(screenshot(main, PICTURE_WIDTH), BLUE))
    assert 10 < unmasked < len(blue) / 3, f"no dashed outline ({unmasked} of {len(blue)} blue pixels)"
    sh("xdotool", "mousemove", "--sync", str(click_x), str(click_y), "click", "3")
    time.sleep(0.5)
    assert len(pixels_of(screenshot(main, PICTURE_WIDTH), BLUE)) > 100, "the box did not come back"

    step("File > Save through the real save dialog, the preview, the closing message")
    output = os.path.join(WORK, "exported.mp4")
    app.choose_file(main, "ctrl+s", "ctrl+a", output)
    wait_window("^Preview", timeout=30)
    done = wait_window("^Confirm$", timeout=60)
    keys(done, "Return")
    end = time.time() + 60
    while not os.path.exists(output) and time.time() < end:
        time.sleep(0.2)
    assert os.path.exists(output), "no exported movie"
    time.sleep(0.5)
    streams = sh("ffprobe", "-v", "error", "-count_frames", "-show_entries",
                 "stream=codec_type,nb_read_frames", "-of", "csv=p=0", output).split()
    assert "video,20" in streams and any(s.startswith("audio") for s in streams), streams

    step("the saved movie is checked (on by default) and its report written beside it")
    report = os.path.join(WORK, "exported-report.csv")
    end = time.time() + 180
    while not os.path.exists(report) and time.time() < end:
        time.sleep(0.5)
    assert os.path.exists(report), "no redaction report"
    wait_window("^Checking the saved movie$", gone=True)
    with open(report, encoding="utf-8", newline="") as f:  # its lines end in CRLF
        rows = f.read()
    assert "\r\ntrack,,0," in rows and "\r\ncheck,no face found" in rows, rows

    step("Quit asks 'Quit Veloram?'; No keeps it running, Yes ends it")
    keys(main, "ctrl+q")
    question = wait_window("^Confirmation$")
    keys(question, "Return")  # No is the default
    wait_window("^Confirmation$", gone=True)
    time.sleep(0.5)
    assert app.process.poll() is None, "Veloram ended on No"
    app.quit()
    step("all steps passed")
finally:
    app.stop()
    shutil.rmtree(WORK, ignore_errors=True)
