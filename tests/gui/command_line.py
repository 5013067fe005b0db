#!/usr/bin/env python3
"""A movie named on the command line (as the desktop's Open With passes it) is opened once
the start-up screen is over; quitting then asks about the unsaved analysis, and No keeps
the program running."""

import os
import shutil
import sys
import tempfile

from xdriver import Program, box_text, keys, sh, step

PROGRAM = sys.argv[1]
WORK = tempfile.mkdtemp(prefix="veloram-cli-")

movie = os.path.join(WORK, "a movie; with 'odd' name.mp4")
sh("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x480:rate=10",
   "-frames:v", "5", "-pix_fmt", "yuv420p", movie)

env = dict(os.environ, HOME=WORK, GSETTINGS_BACKEND="memory")
# Started from another folder with a relative path, as a file manager may do.
app = Program([PROGRAM, os.path.basename(movie)], env=env, cwd=WORK)
try:
    step("the About screen comes up and ends on a key")
    app.dismiss_about()

    step("the movie is opened and its first frame shown")
    main = app.wait_window(r"^\(-?[0-9]+,-?[0-9]+\)/\(640,480\)$", timeout=60)

    step("Quit asks about the unsaved analysis; Return answers No")
    keys(main, "ctrl+q")
    question = app.wait_window("^Confirmation$")
    text = box_text(question)
    assert "Quit without saving the blurred movie?" in text, f"the box says {text!r}"
    keys(question, "Return")
    app.wait_window("^Confirmation$", gone=True)
    app.check_running("the program after No")

    step("Quit again, Yes ends it")
    app.quit()
    assert os.path.getsize(movie) > 0, "the movie was touched"
finally:
    app.stop()
    shutil.rmtree(WORK, ignore_errors=True)
print("command line: passed")
