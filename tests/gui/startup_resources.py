#!/usr/bin/env python3
"""Starts copies of the built Veloram beside damaged or incomplete resources folders and
checks, with xdotool, that each start-up shows the expected "Warning" box, that the
program then reaches its main window and keeps working, and that it quits cleanly.
Every wait has a time limit, so an unexpected box or a hang fails the run."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from xdriver import READOUT, Program, keys, sh, step

PROGRAM, PACKER, MODELS = sys.argv[1], sys.argv[2], sys.argv[3]
for tool in ("xdotool", "xclip", "ffmpeg"):
    if not shutil.which(tool):
        sys.exit(f"{tool} is missing (scripts/setup.sh installs it)")
RESOURCES = os.path.join(os.path.dirname(PROGRAM), "resources")
WORK = tempfile.mkdtemp(prefix="veloram-startup-")


def random_bytes(path, size):
    with open(path, "wb") as f:
        f.write(os.urandom(size))


def cut_in_half(path):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[: len(data) // 2])


def repack(password):
    def change(resources):
        sh(PACKER, os.path.join(MODELS, "face_detector.prototxt"),
           os.path.join(MODELS, "face_detector.caffemodel"),
           os.path.join(MODELS, "small_face_detector.onnx"), password,
           os.path.join(resources, "rsrc.dat"))
    return change


def no_transparency(resources):
    sh("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=white:size=300x200",
       "-frames:v", "1", "-pix_fmt", "rgb24", os.path.join(resources, "copyrights.png"))


def remove(*names):
    def change(resources):
        for name in names:
            path = os.path.join(resources, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    return change


def damage(name, how):
    return lambda resources: how(os.path.join(resources, name))


NO_DETECTOR = "The face detector could not be loaded: "
NO_LOGO = "The logo picture veloram_logo.png is missing"
NO_CREDITS = "The credits picture copyrights.png is missing"
FLAT_CREDITS = "has no transparency"

# name, change to the resources folder, warnings in order, About animation shown,
# face detector loaded, language.
CASES = [
    ("model archive missing", remove("rsrc.dat"),
     [NO_DETECTOR + "the model archive rsrc.dat is missing"], True, False, "en_US.UTF-8"),
    ("model archive cut in half", damage("rsrc.dat", cut_in_half), [NO_DETECTOR], True, False,
     "en_US.UTF-8"),
    ("model archive of random bytes", damage("rsrc.dat", lambda p: random_bytes(p, 4096)),
     [NO_DETECTOR], True, False, "en_US.UTF-8"),
    ("model archive empty", damage("rsrc.dat", lambda p: open(p, "wb").close()), [NO_DETECTOR],
     True, False, "en_US.UTF-8"),
    ("model archive packed with another password", repack("not the program's password"),
     [NO_DETECTOR], True, False, "en_US.UTF-8"),
    ("logo missing", remove("veloram_logo.png"), [NO_LOGO], False, True, "en_US.UTF-8"),
    ("logo of random bytes", damage("veloram_logo.png", lambda p: random_bytes(p, 2048)),
     [NO_LOGO], False, True, "en_US.UTF-8"),
    ("credits missing", remove("copyrights.png"), [NO_CREDITS], False, True, "en_US.UTF-8"),
    ("credits without transparency", no_transparency, [FLAT_CREDITS], False, True, "en_US.UTF-8"),
    ("model archive and logo missing", remove("rsrc.dat", "veloram_logo.png"),
     [NO_DETECTOR + "the model archive rsrc.dat is missing", NO_LOGO], False, False,
     "en_US.UTF-8"),
    ("Japanese catalog missing", remove("ja"), ["Can't Load Localization Resource"], True, True,
     "ja_JP.UTF-8"),
]

movie = os.path.join(WORK, "bars.mp4")
sh("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
   "-frames:v", "5", "-pix_fmt", "yuv420p", movie)

failures = []
started = time.time()
for name, change, warnings, about, detector, language in CASES:
    step(f"case: {name}")
    folder = tempfile.mkdtemp(prefix="case-", dir=WORK)
    shutil.copy2(PROGRAM, folder)
    shutil.copytree(RESOURCES, os.path.join(folder, "resources"))
    change(os.path.join(folder, "resources"))
    env = dict(os.environ, HOME=folder, GSETTINGS_BACKEND="memory", LANG=language,
               LC_ALL=language)
    log = open(os.path.join(folder, "output.txt"), "w")
    app = Program([os.path.join(folder, os.path.basename(PROGRAM))], env=env, output=log)
    try:
        for text in warnings:
            app.answer_box("Warning", text)
        if about:
            app.dismiss_about()
        main = app.wait_window(READOUT)
        app.check_running("the main window to settle")

        if not detector:
            step("  a movie cannot be analysed without the detector")
            app.open_movie(main, movie)
            app.answer_box("Error", "Veloram cannot analyse movies without its face detector.")
        elif not about:
            step("  About (F1) warns again and the program goes on")
            keys(main, "F1")
            app.answer_box("Warning", warnings[-1])
        app.check_running("the quit")

        app.quit()
        step("  ended cleanly")
    except (AssertionError, subprocess.TimeoutExpired) as error:
        failures.append(f"{name}: {error}")
        step(f"  FAILED: {error}")
    finally:
        app.stop()
        log.close()
        if app.process.returncode != 0:
            with open(os.path.join(folder, "output.txt"), errors="replace") as output:
                print(output.read()[-2000:], flush=True)

shutil.rmtree(WORK, ignore_errors=True)
step(f"{len(CASES) - len(failures)} of {len(CASES)} cases passed in {time.time() - started:.0f} s")
if failures:
    print("\n".join(failures))
    sys.exit(1)
