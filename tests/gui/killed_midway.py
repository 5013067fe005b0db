#!/usr/bin/env python3
"""Work is never lost: the window killed (SIGKILL) while it analyses a movie offers,
when the movie is opened again, to go on from its last autosave, and does so."""

import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xdriver import box_text, keys, on_desktop, step

PROGRAM = sys.argv[1]
FIXTURES = sys.argv[2]
WORK = tempfile.mkdtemp(prefix="veloram-killed-")
PROJECTS = os.path.join(WORK, ".local", "share", "veloram", "projects")


def kept_project(timeout=120):
    """The autosaved project once it holds some frames, as the window wrote it."""
    end = time.time() + timeout
    while time.time() < end:
        for path in glob.glob(os.path.join(PROJECTS, "*.veloram")):
            try:
                with open(path, encoding="utf-8") as f:
                    project = json.load(f)
            except (OSError, ValueError):
                continue  # never half-written, but it may be gone between the two calls
            if project["analysis"]["frames"] > 0:
                return path, project
        time.sleep(0.2)
    raise AssertionError("no autosave with analysed frames appeared")


def main():
    movie = os.path.join(WORK, "long faces.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=640x360:rate=25", "-loop", "1", "-i",
                    os.path.join(FIXTURES, "astronaut.png"), "-filter_complex",
                    "[1]scale=160:160[f];[0][f]overlay=x='40+t*10':y=80[v]", "-map", "[v]",
                    # Long enough that the analysis, at 30-50 frames/s, is still under way
                    # when the window is killed.
                    "-t", "40", "-c:v", "libx264", "-pix_fmt", "yuv420p", movie], check=True)

    with on_desktop([PROGRAM, movie], WORK) as app:
        step("running the analysis, then killing the window mid-way")
        keys(app.wait_window(r"^\(-?[0-9]+"), "space")
        path, _ = kept_project()
        time.sleep(2.5)  # another autosave or two
        app.process.send_signal(signal.SIGKILL)
        app.process.wait()
        with open(path, encoding="utf-8") as f:
            project = json.load(f)
        frames = project["analysis"]["frames"]
        step(f"  killed; the autosave holds {frames} frames and "
             f"{len(project['tracks'])} tracks")
        assert 0 < frames < 1000 and not project["analysis"]["complete"]

    with on_desktop([PROGRAM, movie], WORK) as app:
        step("opening the movie again")
        box = app.wait_window("^Continue$")
        text = box_text(box)
        step(f"  Continue: {text!r}")
        assert f"{frames} frames analysed" in text, text
        keys(box, "alt+y")
        app.wait_closed(box)
        app.run_to_end()
        app.quit()
        with open(path, encoding="utf-8") as f:
            final = json.load(f)
        step(f"  finished: {final['analysis']['frames']} frames, {len(final['tracks'])} tracks")
        assert final["analysis"]["complete"] and final["analysis"]["frames"] == 1000
        # The analysis went on from where it stopped: the face's track holds every frame
        # from its first detection to the end, across the kill.
        longest = max(len(track["faces"]) for track in final["tracks"])
        assert longest > max(frames, 900), f"the longest track holds {longest} frames"
        # A write the kill cut short leaves a partial file; the next write removes it.
        assert os.listdir(PROJECTS) == [os.path.basename(path)], os.listdir(PROJECTS)


try:
    main()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
