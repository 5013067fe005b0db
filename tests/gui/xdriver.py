"""Drives a running Veloram from outside, as a person would: keys with xdotool, box texts
through the clipboard with xclip. Every wait has a time limit and notices when the
program has ended, so an unexpected box or a hang fails a test instead of stalling it."""

import contextlib
import hashlib
import os
import subprocess
import time

# The main window's title: the movie's pixel under the pointer, then the movie's size.
READOUT = r"^\(-?[0-9]+,-?[0-9]+\)/\([0-9]+,[0-9]+\)$"


def sh(*args, check=True, timeout=120):
    result = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} failed: {result.stderr}")
    return result.stdout.strip()


def fingerprint(path):
    """The movie's fingerprint as a project keeps it: SHA-256 of its size in digits and
    three pieces of a MiB (its start, middle and end; the whole of a smaller file)."""
    size, piece = os.path.getsize(path), 1 << 20
    digest = hashlib.sha256(str(size).encode())
    with open(path, "rb") as movie:
        for start in (0, size // 2 - piece // 2 if size > piece else 0,
                      size - piece if size > piece else 0):
            movie.seek(start)
            digest.update(movie.read(min(piece, size - start)))
    return "sha256:" + digest.hexdigest()


def step(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


def visible_windows(name_regex):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex],
                         capture_output=True, text=True).stdout.split()
    return [int(w) for w in out]


def window_titles():
    return sh("bash", "-c", "for w in $(xdotool search --onlyvisible --name '.*'); do "
              "xdotool getwindowname $w; done", check=False)


def keys(window, *names):
    sh("xdotool", "windowfocus", "--sync", str(window))
    for name in names:
        sh("xdotool", "key", "--delay", "80", name)
        time.sleep(0.1)


def type_text(window, text):
    sh("xdotool", "windowfocus", "--sync", str(window))
    sh("xdotool", "type", "--delay", "30", text)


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


class Program:
    """One run of the program, watched by every wait."""

    def __init__(self, argv, env, cwd=None, output=None):
        # The window keeps its projects in the data folder: the test's own home.
        if "HOME" in env:
            env = dict(env, XDG_DATA_HOME=os.path.join(env["HOME"], ".local", "share"))
        self.process = subprocess.Popen(argv, env=env, cwd=cwd, stdout=output,
                                        stderr=subprocess.STDOUT if output else None)

    def check_running(self, waiting_for):
        if self.process.poll() is not None:
            raise AssertionError(f"Veloram ended (exit code {self.process.returncode}) "
                                 f"while waiting for {waiting_for}")

    def wait_window(self, name_regex, timeout=30, gone=False):
        end = time.time() + timeout
        while time.time() < end:
            found = visible_windows(name_regex)
            if found and not gone:
                return found[0]
            if not found and gone:
                return None
            self.check_running(f"'{name_regex}'{' to go' if gone else ''}")
            time.sleep(0.2)
        raise AssertionError(f"window '{name_regex}' {'still there' if gone else 'not seen'} "
                             f"after {timeout}s; visible windows: {window_titles()!r}")

    def wait_closed(self, window, timeout=30):
        end = time.time() + timeout
        while window in visible_windows(".*"):
            if time.time() > end:
                raise AssertionError(f"window {window} still there after {timeout}s")
            self.check_running(f"window {window} to close")
            time.sleep(0.2)

    def new_window(self, before, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            now = set(visible_windows(".*")) - before
            if now:
                return now.pop()
            self.check_running("a new window")
            time.sleep(0.2)
        raise AssertionError(f"no new window appeared; visible windows: {window_titles()!r}")

    def answer_box(self, title, expected):
        """Waits for a box, checks its text and dismisses it with Return."""
        box = self.wait_window(f"^{title}$")
        text = box_text(box)
        step(f"  {title}: {text!r}")
        assert expected in text, f"the {title} box says {text!r}, expected {expected!r}"
        keys(box, "Return")
        self.wait_closed(box)

    def choose_file(self, main, shortcut, field_key, path):
        """Opens a real file dialog with the shortcut, puts the path in its name field
        (reached with field_key) and waits for the dialog to close."""
        before = set(visible_windows(".*"))
        keys(main, shortcut)
        dialog = self.new_window(before)
        keys(dialog, field_key)
        type_text(dialog, path)
        keys(dialog, "Return")
        self.wait_closed(dialog)

    def open_movie(self, main, path):
        self.choose_file(main, "ctrl+o", "ctrl+l", path)

    def dismiss_about(self, title="^Veloram 1.0.0$"):
        about = self.wait_window(title)
        keys(about, "space")
        self.wait_closed(about)

    def run_to_end(self):
        """Space, wherever the focus is, runs the analysis until its end box, which
        Return closes."""
        sh("xdotool", "key", "space")
        done = self.wait_window("^Confirm$", timeout=120)
        keys(done, "Return")
        self.wait_window("^Confirm$", gone=True)
        time.sleep(0.5)

    def quit(self, question_title="Confirmation"):
        """Quit, answered Yes; the program must end cleanly."""
        main = self.wait_window(READOUT)
        keys(main, "ctrl+q")
        question = self.wait_window(f"^{question_title}$")
        keys(question, "alt+y")
        self.process.wait(timeout=30)
        assert self.process.returncode == 0, f"exit code {self.process.returncode}"

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


@contextlib.contextmanager
def on_desktop(argv, home):
    """The program started on a desktop with a window manager (openbox), its About
    screen dismissed; everything is stopped at the end, however the test ends."""
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    time.sleep(1)
    app = Program(argv, env=dict(os.environ, HOME=home, GSETTINGS_BACKEND="memory"))
    try:
        assert manager.poll() is None, "openbox did not start"
        app.dismiss_about()
        yield app
    finally:
        app.stop()
        manager.kill()
        manager.wait()


def geometry(window):
    values = dict(line.split("=") for line in
                  sh("xdotool", "getwindowgeometry", "--shell", str(window)).splitlines())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def screenshot(window, width=None):
    """Returns (x, y, width, height, rgb bytes) of the window's area on screen, or of its
    left part as wide as width."""
    x, y, w, h = geometry(window)
    w = min(w, width or w)
    data = subprocess.run(["ffmpeg", "-v", "error", "-f", "x11grab", "-video_size", f"{w}x{h}",
                           "-i", f"{os.environ['DISPLAY']}+{x},{y}", "-frames:v", "1",
                           "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                          capture_output=True, timeout=60).stdout
    assert len(data) == w * h * 3, "screenshot failed"
    return x, y, w, h, data


def pixels_of(shot, rgb):
    x0, y0, w, h, data = shot
    found = []
    for i in range(0, len(data), 3):
        if data[i] == rgb[0] and data[i + 1] == rgb[1] and data[i + 2] == rgb[2]:
            p = i // 3
            found.append((x0 + p % w, y0 + p // w))
    return found


BLUE = (0, 0, 255)  # the box colour of track 0
