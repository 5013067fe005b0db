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

PROGRAM, PACKER, MODELS = sys.argv[1], sys.argv[2], sys.argv[3]
for tool in ("xdotool", "xclip", "ffmpeg"):
    if not shutil.which(tool):
        sys.exit(f"{tool} is missing (scripts/setup.sh installs it)")
RESOURCES = os.path.join(os.path.dirname(PROGRAM), "resources")
WORK = tempfile.mkdtemp(prefix="veloram-startup-")
READOUT = r"^\(-?[0-9]+,-?[0-9]+\)/\([0-9]+,[0-9]+\)$"
app = None


def sh(*args, check=True, timeout=60):
    result = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} failed: {result.stderr}")
    return result.stdout.strip()


def step(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


def visible_windows(name_regex):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex],
                         capture_output=True, text=True).stdout.split()
    return [int(w) for w in out]


def wait_window(name_regex, timeout=30, gone=False):
    end = time.time() + timeout
    while time.time() < end:
        found = visible_windows(name_regex)
        if found and not gone:
            return found[0]
        if not found and gone:
            return None
        if app.poll() is not None:
            raise AssertionError(f"Veloram ended (exit code {app.returncode}) while waiting "
                                 f"for '{name_regex}'{' to go' if gone else ''}")
        time.sleep(0.2)
    titles = sh("bash", "-c", "for w in $(xdotool search --onlyvisible --name '.*'); do "
                "xdotool getwindowname $w; done", check=False)
    raise AssertionError(f"window '{name_regex}' {'still there' if gone else 'not seen'} "
                         f"after {timeout}s; visible windows: {titles!r}")


def wait_closed(window, timeout=30):
    end = time.time() + timeout
    while window in visible_windows(".*"):
        if time.time() > end:
            raise AssertionError(f"window {window} still there after {timeout}s")
        if app.poll() is not None:
            raise AssertionError(f"Veloram ended (exit code {app.returncode})")
        time.sleep(0.2)


def new_window(before, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        now = set(visible_windows(".*")) - before
        if now:
            return now.pop()
        time.sleep(0.2)
    raise AssertionError("no new window appeared")


def keys(window, *names):
    sh("xdotool", "windowfocus", "--sync", str(window))
    for name in names:
        sh("xdotool", "key", "--delay", "80", name)
        time.sleep(0.1)


def box_text(box):
    """The message of a box: its text is a selectable label, so focus it, select it all
    and copy it. Returns "" when no label took the copy."""
    for _ in range(3):
        keys(box, "Tab", "ctrl+a", "ctrl+c")
        time.sleep(0.2)
        text = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                              text=True, timeout=10).stdout
        if text:
            return text
    return ""


def answer_box(title, expected):
    """Waits for a box, checks its text and dismisses it with Return."""
    box = wait_window(f"^{title}$")
    text = box_text(box)
    step(f"  {title}: {text!r}")
    assert expected in text, f"the {title} box says {text!r}, expected {expected!r}"
    keys(box, "Return")
    wait_closed(box)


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
           os.path.join(MODELS, "face_detector.caffemodel"), password,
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
    app = subprocess.Popen([os.path.join(folder, os.path.basename(PROGRAM))], env=env,
                           stdout=log, stderr=subprocess.STDOUT)
    try:
        for text in warnings:
            answer_box("Warning", text)
        if about:
            window = wait_window("^Veloram 1.0.0$")
            sh("xdotool", "key", "--window", str(window), "space")
            wait_closed(window)
        main = wait_window(READOUT)
        assert app.poll() is None, "Veloram ended after its start-up"

        if not detector:
            step("  a movie cannot be analysed without the detector")
            before = set(visible_windows(".*"))
            keys(main, "ctrl+o")
            dialog = new_window(before)
            keys(dialog, "ctrl+l")
            sh("xdotool", "type", "--delay", "30", movie)
            keys(dialog, "Return")
            answer_box("Error", "Veloram cannot analyse movies without its face detector.")
        elif not about:
            step("  About (F1) warns again and the program goes on")
            keys(main, "F1")
            answer_box("Warning", warnings[-1])
        assert app.poll() is None, "Veloram ended"

        keys(main, "ctrl+q")
        question = wait_window("^Confirmation$")
        keys(question, "alt+y")
        app.wait(timeout=30)
        assert app.returncode == 0, f"exit code {app.returncode}"
        step("  ended cleanly")
    except (AssertionError, subprocess.TimeoutExpired) as error:
        failures.append(f"{name}: {error}")
        step(f"  FAILED: {error}")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        log.close()
        if app.returncode != 0:
            with open(os.path.join(folder, "output.txt"), errors="replace") as output:
                print(output.read()[-2000:], flush=True)

shutil.rmtree(WORK, ignore_errors=True)
step(f"{len(CASES) - len(failures)} of {len(CASES)} cases passed in {time.time() - started:.0f} s")
if failures:
    print("\n".join(failures))
    sys.exit(1)
