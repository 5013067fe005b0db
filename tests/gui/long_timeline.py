#!/usr/bin/env python3
"""The timeline of a half-hour movie on a desktop with a window manager (openbox), with
real keys and clicks: Ctrl+Right goes to the next track's first frame, + zooms in around
the frame shown and keeps it where it is on the strip, a click on the zoomed strip shows
the frame under the pointer, and - zooms out again. The movie (64x48, 25 frames a second)
shows its frame number as sixteen black or white blocks, read back from the screen; its
work is a project the test writes, so nothing is analysed."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from xdriver import READOUT, fingerprint, geometry, keys, on_desktop, screenshot, sh, step

PROGRAM = sys.argv[1]
WORK = tempfile.mkdtemp(prefix="veloram-long-timeline-")
W, H, RATE = 320, 48, 25  # as wide as a small movie, for a timeline as wide as it
FRAMES = 30 * 60 * RATE
BORDER = 5  # the picture's margin in the window
TRACK = (30000, 30100)  # the one track's first and last frame
GROOVE = (70, 70, 70)  # the timeline's analysed frames
PLAYHEAD = (255, 255, 255)


def make_movie(path):
    """Frame n shows n's bits as a row of sixteen 20-pixel blocks, bit 0 on the left."""
    ffmpeg = subprocess.Popen(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo",
                               "-pix_fmt", "gray", "-s", f"{W}x{H}", "-r", str(RATE), "-i", "-",
                               "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast",
                               "-g", "250", path], stdin=subprocess.PIPE)
    black, white = bytes(20), bytes([255]) * 20
    for n in range(FRAMES):
        ffmpeg.stdin.write(b"".join(white if n >> bit & 1 else black for bit in range(16)) * H)
    ffmpeg.stdin.close()
    assert ffmpeg.wait() == 0, "the movie was not made"


def write_project(path, movie):
    face = [8, 8, 24, 24]
    project = {
        "format": "veloram-project", "version": 1,
        "movie": {"path": movie, "width": W, "height": H, "duration": FRAMES / RATE,
                  "fps": RATE, "frames": FRAMES, "fingerprint": fingerprint(movie)},
        "settings": {"threshold": 0.5, "margin": "normal", "smallest_face": 0,
                     "detector": "small-face"},
        "analysis": {"frames": FRAMES, "complete": True, "next_id": 1, "shot_start": 0},
        "tracks": [{"id": 0, "blur": True, "set_aside": False, "drawn": False, "closed": True,
                    "missed": 0, "box": face, "score": 0.9, "shot_start": 0,
                    "held_until": TRACK[1], "shot_end": None,
                    "faces": [[frame] + face + [0.9] for frame in TRACK]}]}
    with open(path, "w") as out:
        json.dump(project, out)


def pixel(shot, x, y):
    _, _, w, _, data = shot
    return tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3])


def frame_number(shot, top):
    """The frame shown, read from its blocks; None when a block is neither black nor
    white, as where the picture is not."""
    number = 0
    for bit in range(16):
        x = BORDER + bit * 20
        shades = [sum(pixel(shot, x + dx, top + dy)) / 3 for dx in (5, 14) for dy in (8, 40)]
        if all(shade > 200 for shade in shades):
            number |= 1 << bit
        elif not all(shade < 55 for shade in shades):
            return None
    return number


def find_top(main, number):
    """Where the picture starts under the menu bar: the first row from which it reads
    as the frame expected."""
    shot = screenshot(main)
    for top in range(0, shot[3] - H):
        if frame_number(shot, top) == number:
            return top
    raise AssertionError(f"frame {number} is not shown in the window")


def frame_shown(main, top):
    time.sleep(0.4)
    return frame_number(screenshot(main), top)


def playhead_x(main):
    """The x of the frame shown on the timeline: the white line across its groove."""
    shot = screenshot(main)
    column = BORDER + 40
    rows = [y for y in range(shot[3]) if pixel(shot, column, y) == GROOVE]
    assert rows, "no timeline in the window"
    middle = (min(rows) + max(rows)) // 2
    groove = [x for x in range(shot[2]) if pixel(shot, x, middle) == GROOVE]
    white = [x for x in range(min(groove), max(groove)) if pixel(shot, x, middle) == PLAYHEAD]
    assert white, "no frame shown on the timeline"
    return (min(white) + max(white)) / 2, middle


def press(main, key, times=1):
    for _ in range(times):
        keys(main, key)
    time.sleep(0.3)


try:
    step("a half-hour movie and its work, written by hand")
    movie = os.path.join(WORK, "half-hour.mp4")
    make_movie(movie)
    project = os.path.join(WORK, "half-hour.veloram")
    write_project(project, movie)

    with on_desktop([PROGRAM, project], WORK) as app:
        main = app.wait_window(rf"\(-?[0-9]+,-?[0-9]+\)/\({W},{H}\)$", timeout=60)
        time.sleep(1)
        press(main, "o")  # the picture untouched: no box over the blocks
        top = find_top(main, FRAMES - 1)

        step("Home, then Ctrl+Right goes to the track's first frame")
        press(main, "Home")
        assert frame_shown(main, top) == 0
        press(main, "ctrl+Right")
        shown = frame_shown(main, top)
        assert shown == TRACK[0], f"Ctrl+Right showed frame {shown}, not {TRACK[0]}"

        step("+ zooms in around the frame shown, which stays where it is")
        unzoomed, timeline_y = playhead_x(main)
        for key in ["plus", "equal", "KP_Add"] * 4:
            press(main, key)
            x, _ = playhead_x(main)
            assert abs(x - unzoomed) <= 1, f"{key}: the frame shown moved from {unzoomed} to {x}"
        press(main, "Right")
        apart = playhead_x(main)[0] - unzoomed
        press(main, "Left")
        assert apart >= 10, f"zoomed in, frames are only {apart} pixels apart"

        step("a click on the zoomed timeline shows the frame under the pointer")
        wx, wy, _, _ = geometry(main)
        for frames_on in [5, -3, 1, -1]:
            at = round(unzoomed + frames_on * apart)
            sh("xdotool", "mousemove", "--sync", str(wx + at), str(wy + timeline_y), "click", "1")
            # Out of the way below the strip, so the pointer is in no screenshot of it.
            sh("xdotool", "mousemove", "--sync", str(wx + BORDER), str(wy + timeline_y + 60))
            shown = frame_shown(main, top)
            assert shown == TRACK[0] + frames_on, \
                f"a click {frames_on} frames on showed frame {shown}, not {TRACK[0] + frames_on}"
        x, _ = playhead_x(main)
        assert abs(x - (unzoomed - apart)) <= 1, "the frame shown is not where it was clicked"

        step("- zooms out again to every frame")
        press(main, "minus", 6)
        press(main, "KP_Subtract", 6)
        x, _ = playhead_x(main)
        assert abs(x - unzoomed) <= 1, f"zoomed out, the frame shown is at {x}, not {unzoomed}"

        app.wait_window(READOUT)
        app.quit()
        step("all steps passed")
finally:
    shutil.rmtree(WORK, ignore_errors=True)
