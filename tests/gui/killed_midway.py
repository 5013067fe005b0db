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
SECONDS = 80
FRAMES = SECONDS * 25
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
            analysis = project["analysis"]
            if analysis["frames"] > 0 and not analysis["complete"]:
                return path, project
        time.sleep(0.2)
    raise AssertionError("no autosave of a half-done analysis appeared")


def main():
    movie = os.path.join(WORK, "long faces.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1280x720:rate=25", "-loop", "1", "-i",
                    os.path.join(FIXTURES, "astronaut.png"), "-filter_complex",
                    "[1]scale=240:240[f];[0][f]overlay=x='40+t*12':y=160[v]", "-map", "[v]",
                    # Big and long enough that the analysis is still under way at the
                    # first autosave, even on a fast machine.
                    "-t", str(SECONDS), "-preset", "ultrafast", "-c:v", "libx264", "-pix_fmt", "yuv420p", movie], check=True)

    with on_desktop([PROGRAM, movie], WORK) as app:
        step("running the analysis, then killing the window mid-way")
        keys(app.wait_window(r"^\(-?[0-9]+"), "space")
        path, _ = kept_project()
        app.process.send_signal(signal.SIGKILL)
        app.process.wait()
        with open(path, encoding="utf-8") as f:
            project = json.load(f)
        frames = project["analysis"]["frames"]
        step(f"  killed; the autosave holds {frames} frames and "
             f"{len(project['tracks'])} tracks")
        assert 0 < frames < FRAMES and not project["analysis"]["complete"]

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
        assert final["analysis"]["complete"] and final["analysis"]["frames"] == FRAMES
        # The analysis went on from where it stopped: the face's track holds every frame
        # from its first detection to the end, across the kill.
        longest = max(len(track["faces"]) for track in final["tracks"])
        assert longest > max(frames, FRAMES * 9 // 10), f"the longest track holds {longest} frames"
        # A write the kill cut short leaves a partial file; the next write removes it.
        assert os.listdir(PROJECTS) == [os.path.basename(path)], os.listdir(PROJECTS)


try:
    main()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
