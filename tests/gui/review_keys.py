#!/usr/bin/env python3
"""Moving along the analysed frames with real keys and clicks, on a desktop with a window
manager (openbox): Home, End, the arrows and Page Up/Down show the frame they name,
and a click at either end of the timeline shows the first or the last frame. Each
picture on screen is compared with the movie's frames as FFmpeg decodes them."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from xdriver import READOUT, geometry, on_desktop, screenshot, sh, step

PROGRAM = sys.argv[1]
WORK = tempfile.mkdtemp(prefix="veloram-review-keys-")
W, H, RATE, FRAMES = 320, 240, 10, 60
BORDER = 5  # the picture's margin in the window


def decoded_frames(movie):
    data = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    size = W * H * 3
    assert len(data) == FRAMES * size, "the movie has not the frames it was made with"
    return [data[i * size:(i + 1) * size] for i in range(FRAMES)]


def picture_on_screen(shot, top):
    """The W x H picture's bytes from a screenshot of the window, its top row at top."""
    _, _, w, _, data = shot
    rows = []
    for y in range(top, top + H):
        start = (y * w + BORDER) * 3
        rows.append(data[start:start + W * 3])
    return b"".join(rows)


def difference(a, b):
    step_ = 97  # a sample of the bytes is plenty to tell testsrc's frames apart
    return sum(abs(a[i] - b[i]) for i in range(0, len(a), step_)) / (len(a) // step_)


def frame_shown(main, top, frames):
    picture = picture_on_screen(screenshot(main), top)
    scores = [difference(picture, frame) for frame in frames]
    best = min(range(len(frames)), key=scores.__getitem__)
    # Colours differ a little from FFmpeg's own conversion at sharp edges; the frames
    # differ far more from each other.
    runner_up = min(s for i, s in enumerate(scores) if i != best)
    assert scores[best] < 8 and runner_up > 2 * scores[best], \
        f"the picture is no one frame of the movie ({scores[best]:.1f}, {runner_up:.1f})"
    return best


def find_top(main, last):
    """Where the picture starts under the menu bar: the offset where the last frame
    analysed, shown now, matches best."""
    shot = screenshot(main)
    tops = range(0, shot[3] - H)
    scores = [difference(picture_on_screen(shot, top), last) for top in tops]
    best = min(tops, key=lambda top: scores[top])
    assert scores[best] < 8, f"the picture is not in the window ({scores[best]:.1f})"
    return best


GROOVE = (70, 70, 70)  # the timeline's analysed frames


def find_timeline(main):
    """The timeline's groove under the picture: its middle row, and its first and last
    columns."""
    _, _, w, h, data = screenshot(main)

    def groove(x, y):
        return tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3]) == GROOVE

    x = BORDER + W // 2
    rows = [y for y in range(h) if groove(x, y)]
    assert rows, "no timeline in the window"
    y = (min(rows) + max(rows)) // 2
    columns = [x for x in range(w) if groove(x, y)]
    return y, min(columns), max(columns)


movie = os.path.join(WORK, "counter.mp4")
sh("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
   f"testsrc=size={W}x{H}:rate={RATE}:duration={FRAMES // RATE}",
   # every frame in other colours, so no two frames look alike
   "-vf", "hue=h=t*57", "-pix_fmt", "yuv420p",
   "-c:v", "libx264", "-g", "25", movie)
frames = decoded_frames(movie)

try:
    with on_desktop([PROGRAM, movie], WORK) as app:
        main = app.wait_window(rf"\(-?[0-9]+,-?[0-9]+\)/\({W},{H}\)$", timeout=60)
        time.sleep(1)

        step("Space analyses the movie to its end")
        app.run_to_end()
        top = find_top(main, frames[-1])

        step("the keys move along the analysed frames")
        x, y, _, _ = geometry(main)
        for key, expected in [("Home", 0), ("Right", 1), ("Right", 2), ("Next", 2 + RATE),
                              ("Left", 1 + RATE), ("End", FRAMES - 1), ("Prior", FRAMES - 1 - RATE),
                              ("Home", 0), ("Left", 0)]:
            sh("xdotool", "key", key)
            time.sleep(0.4)
            shown = frame_shown(main, top, frames)
            assert shown == expected, f"{key} showed frame {shown}, not {expected}"

        step("a click at either end of the timeline shows the last or the first frame")
        timeline_y, first, last = find_timeline(main)
        for at, expected in [(last - 1, FRAMES - 1), (first + 1, 0)]:
            sh("xdotool", "mousemove", "--sync", str(x + at), str(y + timeline_y), "click", "1")
            time.sleep(0.5)
            shown = frame_shown(main, top, frames)
            assert shown == expected, f"the timeline showed frame {shown}, not {expected}"

        app.wait_window(READOUT)
        app.quit()
        step("all steps passed")
finally:
    shutil.rmtree(WORK, ignore_errors=True)
