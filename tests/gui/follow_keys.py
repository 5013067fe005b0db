#!/usr/bin/env python3
"""A box drawn on a two-minute movie is followed in the background: on a desktop with a
window manager (openbox), the drawn box shows at once, the window answers keys at once
while the box's bar grows on the timeline, and Escape stops the follow."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from xdriver import BLUE, geometry, on_desktop, pixels_of, screenshot, sh, step

PROGRAM = sys.argv[1]
FIXTURES = sys.argv[2]
WORK = tempfile.mkdtemp(prefix="veloram-follow-keys-")
W, H, RATE, SECONDS = 320, 240, 10, 120
BORDER = 5  # the picture's margin in the window
ANSWER = 1.5  # seconds a key may take to show its frame, a box drawn to show


def make_movie(path):
    """A textured square drifting slowly over a photograph (grass, legs, a ball: no
    face) that pans to and fro 8 pixels a frame, so every frame differs from its
    neighbours, no frame looks like a cut for the first 50 seconds and the tracker has
    long to follow."""
    sh("ffmpeg", "-v", "error", "-y", "-loop", "1", "-framerate", str(RATE),
       "-t", str(SECONDS), "-i", os.path.join(FIXTURES, "messi5.jpg"),
       "-f", "lavfi", "-i", "testsrc2=size=70x70:rate=1:duration=1",
       "-filter_complex",
       f"[0]scale=1096:684,crop={W}:{H}:x='abs(mod(n*8\\,1552)-776)':y=444[back];"
       "[1]loop=loop=-1:size=1[patch];"
       "[back][patch]overlay=x='125+60*sin(t/9)':y='85+40*cos(t/7)':shortest=1",
       "-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "50", path, timeout=300)


def decoded(movie, count):
    """The movie's first count frames as FFmpeg decodes them."""
    data = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-frames:v", str(count),
                           "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                          capture_output=True, check=True).stdout
    size = W * H * 3
    assert len(data) == count * size, "the movie has not the frames it was made with"
    return [data[i * size:(i + 1) * size] for i in range(count)]


def picture_on_screen(shot, top):
    _, _, w, _, data = shot
    return b"".join(data[(y * w + BORDER) * 3:(y * w + BORDER + W) * 3]
                    for y in range(top, top + H))


# Where the drawn box and its label are painted: the frames are told apart elsewhere.
BOX = (100, 95, 230, 215)


def difference(a, b, masked=False):
    total = count = 0
    for y in range(0, H, 3):
        for x in range(0, W, 3):
            if masked and BOX[0] <= x <= BOX[2] and BOX[1] <= y <= BOX[3]:
                continue
            i = (y * W + x) * 3
            total += abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2])
            count += 3
    return total / count


def find_top(main, frame):
    shot = screenshot(main)
    scores = {top: difference(picture_on_screen(shot, top), frame)
              for top in range(0, shot[3] - H)}
    best = min(scores, key=scores.get)
    assert scores[best] < 8, f"the picture is not in the window ({scores[best]:.1f})"
    return best


def wait_for_frame(main, top, expected, what):
    """Waits, at most ANSWER seconds, for the picture to show frame expected: of the
    movie's first frames, the one it is nearest to away from the drawn box."""
    start = time.time()
    while True:
        picture = picture_on_screen(screenshot(main), top)
        scores = [difference(picture, frame, masked=True) for frame in frames]
        best = min(range(len(frames)), key=scores.__getitem__)
        if best == expected:
            return time.time() - start
        assert time.time() - start < ANSWER, \
            f"{what}: frame {expected + 1} was not shown in {ANSWER} s (frame {best + 1} is)"
        time.sleep(0.05)


GROOVE = (70, 70, 70)


def bar_pixels(main):
    """Coloured pixels of the timeline: the drawn box's bar (the movie has no faces, so
    it is the only track)."""
    _, _, w, h, data = screenshot(main)
    column = BORDER + W // 2
    rows = [y for y in range(h)
            if tuple(data[(y * w + column) * 3:(y * w + column) * 3 + 3]) == GROOVE]
    assert rows, "no timeline in the window"
    count = 0
    for y in range(min(rows), max(rows) + 1):
        for x in range(w):
            r, g, b = data[(y * w + x) * 3:(y * w + x) * 3 + 3]
            count += max(r, g, b) - min(r, g, b) > 40
    return count


movie = os.path.join(WORK, "two minutes.mp4")
make_movie(movie)
frames = decoded(movie, 24)
step("the movie is made")

try:
    with on_desktop([PROGRAM, movie], WORK) as app:
        main = app.wait_window(rf"\(-?[0-9]+,-?[0-9]+\)/\({W},{H}\)$", timeout=60)
        time.sleep(1)

        step("Space analyses the movie; Home goes back to the first frame")
        app.run_to_end()
        sh("xdotool", "key", "Home")
        time.sleep(0.5)
        top = find_top(main, frames[0])
        before = bar_pixels(main)
        blue_before = len(pixels_of(screenshot(main), BLUE))

        step("a box drawn over the square shows at once")
        x, y, _, _ = geometry(main)
        left, upper = x + BORDER + 125 + 35 - 40, y + top + 85 + 40 + 35 - 40
        sh("xdotool", "mousemove", "--sync", str(left), str(upper), "mousedown", "1")
        sh("xdotool", "mousemove", "--sync", str(left + 40), str(upper + 40))
        sh("xdotool", "mousemove", "--sync", str(left + 80), str(upper + 80), "mouseup", "1")
        drawn = time.time()
        # Its outline, in track 0's colour: the movie has no face to take that ID.
        while len(pixels_of(screenshot(main), BLUE)) < blue_before + 150:
            assert time.time() - drawn < ANSWER, "the drawn box is not on the picture"
        step(f"  the box showed after {time.time() - drawn:.2f} s")
        grown = [bar_pixels(main)]

        step("keys answer at once while the bar grows")
        for key, index in [("Right", 1), ("Right", 2), ("Next", 12), ("Home", 0), ("Right", 1)]:
            sh("xdotool", "key", key)
            took = wait_for_frame(main, top, index, key)
            step(f"  {key}: frame {index + 1} shown after {took:.2f} s")
            grown.append(bar_pixels(main))
        time.sleep(1)
        grown.append(bar_pixels(main))
        step(f"  bar pixels: before {before}, then {grown}")
        assert grown[-1] > grown[0] > before, "the bar did not grow while the keys were pressed"

        step("Escape stops the follow: the bar grows no more")
        sh("xdotool", "key", "Escape")
        time.sleep(1)
        stopped = bar_pixels(main)
        time.sleep(1.5)
        assert bar_pixels(main) == stopped, "the follow went on after Escape"

        app.quit()
        step("all steps passed")
finally:
    shutil.rmtree(WORK, ignore_errors=True)
