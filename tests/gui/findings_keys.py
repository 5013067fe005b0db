#!/usr/bin/env python3
"""The check's findings beside the picture, on a desktop with a window manager (openbox),
with real clicks and keys: work whose analysis found no face is saved, so the check finds
the face the copy shows; F3 shows a finding's frame with its box dashed in its own
colour; a click in the list chooses another; with the list focused, and at once after
Escape closes it, Home, Right, Left and End show the frame they name."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from xdriver import READOUT, fingerprint, keys, on_desktop, screenshot, sh, step, type_text

PROGRAM, FIXTURES = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="veloram-findings-")
W, H, RATE, FRAMES = 320, 240, 10, 60
BORDER = 5  # the picture's margin in the window
FINDING = (255, 105, 180)  # the box found, as the picture draws it


FACE_X = 150  # the face is pasted from here right; frames are told apart left of it


def decoded_frames(movie):
    """Each frame's left part, beside the face, which is the same in every frame."""
    data = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    size = W * H * 3
    assert len(data) == FRAMES * size, "the movie has not the frames it was made with"
    return [b"".join(data[i * size + y * W * 3:i * size + (y * W + FACE_X) * 3]
                     for y in range(H)) for i in range(FRAMES)]


def write_project(movie, path):
    """Work on the movie whose analysis ran to its end and found no face."""
    project = {"format": "veloram-project", "version": 1,
               "movie": {"path": movie, "width": W, "height": H, "duration": FRAMES / RATE,
                         "fps": RATE, "frames": FRAMES, "fingerprint": fingerprint(movie)},
               "settings": {"threshold": 0.5, "margin": "normal", "smallest_face": 0,
                            "detector": "small-face"},
               "analysis": {"frames": FRAMES, "complete": True, "next_id": 0, "shot_start": 0},
               "tracks": []}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(project, f)


def picture_on_screen(shot, top, width=FACE_X):
    _, _, w, _, data = shot
    return b"".join(data[((y * w) + BORDER) * 3:((y * w) + BORDER + width) * 3]
                    for y in range(top, top + H))


def difference(a, b):
    step_ = 97
    return sum(abs(a[i] - b[i]) for i in range(0, len(a), step_)) / (len(a) // step_)


def frame_shown(main, top, frames):
    picture = picture_on_screen(screenshot(main), top)
    scores = [difference(picture, frame) for frame in frames]
    best = min(range(len(frames)), key=scores.__getitem__)
    runner_up = min(s for i, s in enumerate(scores) if i != best)
    assert scores[best] < 8 and runner_up > 2 * scores[best], \
        f"the picture is no one frame of the movie ({scores[best]:.1f}, {runner_up:.1f})"
    return best


def find_top(main, frame):
    shot = screenshot(main)
    tops = range(0, shot[3] - H)
    scores = [difference(picture_on_screen(shot, top), frame) for top in tops]
    best = min(tops, key=lambda top: scores[top])
    assert scores[best] < 8, f"the picture is not in the window ({scores[best]:.1f})"
    return best


def finding_pixels(main, top):
    picture = picture_on_screen(screenshot(main), top, W)
    return sum(1 for i in range(0, len(picture), 3) if tuple(picture[i:i + 3]) == FINDING)


def changed_rows(before, after, left):
    """The rows of the window, right of left, that differ between two screenshots."""
    _, _, w, h, a = before
    b = after[4]
    rows = []
    for y in range(h):
        start, end = (y * w + left) * 3, (y * w + w) * 3
        if a[start:end] != b[start:end]:
            rows.append(y)
    return rows


def expect_keys(main, top, frames, moves):
    for key, expected in moves:
        sh("xdotool", "key", key)
        time.sleep(0.4)
        shown = frame_shown(main, top, frames)
        assert shown == expected, f"{key} showed frame {shown}, not {expected}"


movie = os.path.join(WORK, "face.mp4")
sh("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
   f"testsrc=size={W}x{H}:rate={RATE}:duration={FRAMES // RATE}",
   "-loop", "1", "-i", os.path.join(FIXTURES, "astronaut.png"),
   # every frame in other colours, so no two frames look alike; the face stays as it is
   "-filter_complex",
   f"[0]hue=h=t*57[b];[1]scale=150:150[f];[b][f]overlay=x={FACE_X}:y=60:shortest=1",
   "-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "25", movie)
frames = decoded_frames(movie)
project = os.path.join(WORK, "face.veloram")
write_project(movie, project)
output = os.path.join(WORK, "saved.mp4")

try:
    with on_desktop([PROGRAM, project], WORK) as app:
        main = app.wait_window(rf"\(-?[0-9]+,-?[0-9]+\)/\({W},{H}\)$", timeout=60)
        time.sleep(1)
        keys(main, "Home")
        time.sleep(1)
        top = find_top(main, frames[0])

        step("the work is saved and its check finds the face no track blurred")
        keys(main, "ctrl+s")
        dialog = app.wait_window("^Save Movie File$")
        keys(dialog, "ctrl+a")
        type_text(dialog, output)
        keys(dialog, "Return")
        app.wait_closed(dialog)
        done = app.wait_window("^Confirm$", timeout=60)
        keys(done, "Return")
        report = os.path.join(WORK, "saved-report.csv")
        end = time.time() + 180
        while not os.path.exists(report) and time.time() < end:
            time.sleep(0.5)
        app.wait_window("^Checking the saved movie$", timeout=180, gone=True)
        time.sleep(1)
        with open(report, encoding="utf-8", newline="") as f:
            faces = [line for line in f.read().split("\r\n") if line.startswith("face,")]
        assert len(faces) >= 2, f"the check found {len(faces)} faces"
        assert finding_pixels(main, top) == 0, "a box found drawn before any was chosen"

        step("F3 shows the first finding's frame with its box, and chooses its row")
        before = screenshot(main)
        keys(main, "F3")
        time.sleep(0.5)
        assert finding_pixels(main, top) > 40, "no box found drawn on the picture"
        rows = [y for y in changed_rows(before, screenshot(main), BORDER + W + BORDER)
                if y < before[3] - 40]  # not the status bar
        assert rows, "no row of the findings list was chosen"
        # The first band that changed is the row chosen; the Not a face box under the
        # list changes too.
        row_top = row_bottom = rows[0]
        while row_bottom + 1 in rows:
            row_bottom += 1
        assert 8 < row_bottom - row_top < 40, f"no row's height: {row_top}..{row_bottom}"

        step("a click on the next row chooses that finding; with the list focused the keys work")
        x, y, w, _ = screenshot(main)[:4]
        row_x = x + BORDER + W + (w - BORDER - W) // 2
        sh("xdotool", "mousemove", "--sync", str(row_x),
           str(y + row_bottom + (row_bottom - row_top) // 2 + 2), "click", "1")
        time.sleep(0.5)
        assert finding_pixels(main, top) > 40, "the finding clicked is not drawn"
        expect_keys(main, top, frames, [("Home", 0), ("Right", 1), ("End", FRAMES - 1),
                                        ("Left", FRAMES - 2)])

        step("Escape closes the list; Home and Right work at once")
        keys(main, "F3")
        sh("xdotool", "mousemove", "--sync", str(row_x), str(y + (row_top + row_bottom) // 2),
           "click", "1")
        time.sleep(0.3)
        sh("xdotool", "key", "Escape")
        time.sleep(0.3)
        assert finding_pixels(main, top) == 0, "the box found stayed after the list closed"
        expect_keys(main, top, frames, [("Home", 0), ("Right", 1), ("Right", 2), ("Next", 2 + RATE),
                                        ("Left", 1 + RATE), ("End", FRAMES - 1),
                                        ("Prior", FRAMES - 1 - RATE)])

        app.wait_window(READOUT)
        app.quit()
        step("all steps passed")
finally:
    shutil.rmtree(WORK, ignore_errors=True)
