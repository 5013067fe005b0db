#!/usr/bin/env python3
"""veloram-batch from the outside: a table of command lines with the exit status, the
files and the messages each must give; Ctrl+C in the middle of a movie; progress on a
terminal. Movies are made with ffmpeg from the shared fixtures.

    command_line.py VELORAM_BATCH FIXTURES_DIR
"""

import atexit
import csv
import hashlib
import io
import json
import os
import re
import pty
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BATCH, FIXTURES = os.path.abspath(sys.argv[1]), sys.argv[2]
WORK = tempfile.mkdtemp(prefix="veloram-batch-test-")
atexit.register(shutil.rmtree, WORK, ignore_errors=True)
# Whatever the program leaves in the temporary folder shows up here.
SCRATCH = os.path.join(WORK, "tmp")
os.mkdir(SCRATCH)
os.chmod(WORK, 0o755)


def step(text):
    print(f"== {text}", flush=True)


def make_movie(name, frames, sound=True, size="320x240"):
    """The astronaut drifting across the picture at 25 fps, with a tone."""
    path = os.path.join(WORK, name)
    inputs = ["-loop", "1", "-framerate", "25", "-i", os.path.join(FIXTURES, "astronaut.png")]
    if sound:
        inputs += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"]
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *inputs, "-filter_complex",
                    f"color=c=0x30405a:s={size}:r=25[bg];[0:v]scale=150:150[a];"
                    "[bg][a]overlay=x='20+60*t':y=40:shortest=1[v]", "-map", "[v]",
                    *(["-map", "1:a", "-c:a", "aac"] if sound else []),
                    "-frames:v", str(frames), "-c:v", "libx264", "-preset", "veryfast",
                    "-pix_fmt", "yuv420p", "-shortest", path], check=True)
    os.chmod(path, 0o644)
    return path


def streams(path):
    """(picture frames, has sound) as ffprobe counts them."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                            "stream=codec_type,nb_read_frames", "-of", "json", path],
                           capture_output=True, text=True, check=True)
    found = json.loads(probe.stdout)["streams"]
    frames = [int(s["nb_read_frames"]) for s in found if s["codec_type"] == "video"]
    return (frames[0] if frames else 0), any(s["codec_type"] == "audio" for s in found)


def digest(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def listing(folder):
    return sorted(os.listdir(folder))


def run(arguments, cwd, user=None, language="en_US.UTF-8"):
    command = [BATCH, *arguments]
    if user:
        account = pwd.getpwnam(user)
        command = ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}",
                   "--clear-groups", *command]
    env = dict(os.environ, LANG=language, LC_ALL=language, TMPDIR=SCRATCH)
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, env=env, timeout=300)


good = make_movie("good.mp4", 25)
second = make_movie("second.mp4", 20, sound=False)
# Still saving when the signal comes: 1080p is written at about 30 frames/s, and
# analysed, with the whole picture alone, at the same speed as a small picture.
long_movie = make_movie("long.mp4", 48, size="1920x1080")
notes = os.path.join(WORK, "notes.mp4")
with open(notes, "w") as text:
    text.write("not a movie at all\n")
os.chmod(notes, 0o644)
sound_only = os.path.join(WORK, "tone.m4a")
subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=1", "-c:a", "aac", sound_only], check=True)
good_digest = digest(good)


def fresh_folder(name, mode=0o755):
    folder = os.path.join(WORK, name)
    os.mkdir(folder)
    os.chmod(folder, mode)
    return folder


def expect_movie(path, frames, sound):
    assert os.path.isfile(path), f"{path} is missing"
    got = streams(path)
    assert got == (frames, sound), f"{path}: {got} instead of {(frames, sound)}"


# (name, arguments, status, files in the output folder afterwards, texts in stdout,
#  texts in stderr, other checks). "{out}" is the case's output folder, made empty.
old_copy = b"an earlier copy\n"


def put_old_copy(out):
    with open(os.path.join(out, "good-blurred.mp4"), "wb") as copy:
        copy.write(old_copy)


def old_copy_kept(out):
    with open(os.path.join(out, "good-blurred.mp4"), "rb") as copy:
        assert copy.read() == old_copy, "the existing copy was replaced"


# Root writes into a read-only folder anyway, so that case runs as nobody.
read_only_user = "nobody" if os.geteuid() == 0 else None

CASES = [
    ("good movie", ["-o", "{out}", good], 0, ["good-blurred.mp4"],
     ["good.mp4: done, 25 frames", "1 done, 0 failed, 0 skipped"], [],
     None, lambda out: expect_movie(os.path.join(out, "good-blurred.mp4"), 25, True)),
    ("two movies", ["-o", "{out}", good, second, "--jobs", "2"], 0,
     ["good-blurred.mp4", "second-blurred.mp4"], ["2 done, 0 failed, 0 skipped"], [],
     None, lambda out: expect_movie(os.path.join(out, "second-blurred.mp4"), 20, False)),
    ("missing file", ["-o", "{out}", os.path.join(WORK, "missing.mp4"), good], 1,
     ["good-blurred.mp4"], ["1 done, 1 failed, 0 skipped"], ["missing.mp4: not blurred: no such file"],
     None, None),
    ("text file named .mp4", ["-o", "{out}", notes], 1, [], ["0 done, 1 failed"],
     ["notes.mp4: not blurred: it cannot be read as a movie"], None, None),
    ("movie without picture", ["-o", "{out}", sound_only], 1, [], ["0 done, 1 failed"],
     ["tone.m4a: not blurred:"], None, None),
    ("folder", ["-o", "{out}", WORK], 1, [], ["0 done, 1 failed"],
     ["not blurred: it is a folder, not a movie"], None, None),
    ("existing output", ["-o", "{out}", good], 0, ["good-blurred.mp4"],
     ["skipped: ", "exists already (--force replaces it)", "0 done, 0 failed, 1 skipped"], [],
     put_old_copy, old_copy_kept),
    ("existing output, --force", ["--force", "-o", "{out}", good], 0, ["good-blurred.mp4"],
     ["1 done, 0 failed, 0 skipped"], [], put_old_copy,
     lambda out: expect_movie(os.path.join(out, "good-blurred.mp4"), 25, True)),
    ("read-only output folder", ["-o", "{out}", good], 1, [], ["0 done, 1 failed"],
     ["good.mp4: not blurred:", "Permission denied"], None, None),
    ("unknown option", ["--frobnicate", "-o", "{out}", good], 2, [], [],
     ["veloram-batch: unknown option '--frobnicate'", "veloram-batch --help"], None, None),
    ("bad margin", ["--margin", "huge", good], 2, [], [],
     ["--margin takes none, normal or wide, not 'huge'"], None, None),
    ("no movie", ["-o", "{out}"], 2, [], [], ["no movie given"], None, None),
    ("smallest face too small", ["--smallest-face", "8", good], 2, [], [],
     ["--smallest-face takes a width in pixels from 12 to 10000, not '8'"], None, None),
    ("smallest face not a number", ["--smallest-face=big", good], 2, [], [],
     ["--smallest-face takes a width in pixels from 12 to 10000, not 'big'"], None, None),
    ("--project with two movies", ["--project", "p.veloram", good, second], 2, [], [],
     ["--project takes exactly one movie"], None, None),
    ("--project with a margin", ["--project", "p.veloram", "--margin", "wide", good], 2, [], [],
     ["--margin cannot be given with --project"], None, None),
    ("two movies saved as one", ["-o", "{out}", good, os.path.join(WORK, "tmp", "..", "good.mp4")],
     1, ["good-blurred.mp4"], ["1 done, 1 failed"], ["another movie of this run is saved as"],
     None, None),
]

for index, (name, arguments, status, files, out_texts, err_texts, before, after) in enumerate(CASES):
    step(name)
    read_only = name == "read-only output folder"
    out = fresh_folder(f"out{index}", 0o555 if read_only else 0o755)
    if before:
        before(out)
    result = run([a.replace("{out}", out) for a in arguments], WORK,
                 user=read_only_user if read_only else None)
    report = f"{name}: status {result.returncode}\n{result.stdout}\n{result.stderr}"
    assert result.returncode == status, report
    assert listing(out) == sorted(files), f"{report}\nfiles: {listing(out)}"
    for text in out_texts:
        assert text in result.stdout, f"{report}\nno '{text}'"
    for text in err_texts:
        assert text in result.stderr, f"{report}\nno '{text}'"
    assert "Traceback" not in result.stderr and "terminate called" not in result.stderr, report
    if after:
        after(out)
    assert listing(SCRATCH) == [], f"left in the temporary folder: {listing(SCRATCH)}"
    assert digest(good) == good_digest, "the source changed"

step("the copy goes beside its source by default, named <name>-blurred.mp4 as the window names it")
beside = fresh_folder("beside")
# Only the last extension goes; a dot or a hyphen in the name stays.
sources = ["interview.mov", "day 2.take-1.MP4", "noextension"]
for source in sources:
    shutil.copy(good, os.path.join(beside, source))
result = run(["--quiet"] + [os.path.join(beside, source) for source in sources], WORK)
assert result.returncode == 0 and result.stdout == "", result.stdout + result.stderr
copies = ["interview-blurred.mp4", "day 2.take-1-blurred.mp4", "noextension-blurred.mp4"]
assert listing(beside) == sorted(sources + copies), listing(beside)

step("--help names every option")
result = run(["--help"], WORK)
assert result.returncode == 0, result.stderr
for option in ["--output", "--force", "--threshold", "--margin", "--tracks", "--jobs",
               "--smallest-face", "--report", "--check", "--project",
               "--quiet", "--help", "--version", "-o,", "-f,", "-j,", "-q,", "-h,"]:
    assert option in result.stdout, f"--help lacks {option}"
assert "<name>-blurred.mp4" in result.stdout, result.stdout

step("messages come from the catalog: Japanese")
result = run([os.path.join(WORK, "missing.mp4")], WORK, language="ja_JP.UTF-8")
assert result.returncode == 1, result.stderr
assert "ぼかしていません: ファイルがありません" in result.stderr, result.stderr
assert "完了 0、失敗 1、スキップ 0" in result.stdout, result.stdout
result = run(["--help"], WORK, language="ja_JP.UTF-8")
assert "<名前>-blurred.mp4" in result.stdout, result.stdout

step("--tracks: every movie, its tracks with boxes and confidences, extended frames marked")
tracks_out = fresh_folder("tracks")
tracks_file = os.path.join(tracks_out, "tracks.json")
result = run(["-o", tracks_out, "--tracks", tracks_file, good, notes], WORK)
assert result.returncode == 1, result.stdout + result.stderr
with open(tracks_file, encoding="utf-8") as data:
    tracks = json.load(data)
assert tracks["format"] == "veloram-tracks" and tracks["version"] == 1, tracks
done, failed = tracks["movies"]
assert failed["status"] == "failed" and "cannot be read" in failed["reason"], failed
assert done["status"] == "done" and (done["width"], done["height"], done["frames"]) == (320, 240, 25)
seen = [f for t in done["tracks"] for f in t["frames"]]
assert done["tracks"] and len(seen) >= 20, done["tracks"]
for frame in seen:
    x, y, w, h = frame["box"]
    assert 0 <= frame["frame"] < 25 and w > 0 and h > 0, frame
    assert (frame["confidence"] is None) == frame.get("extended", False), frame
    assert frame["confidence"] is None or 0.4 <= frame["confidence"] <= 1, frame
# Each frame has the confidence it was seen with, not the track's latest one.
assert any(len({f["confidence"] for f in t["frames"] if f["confidence"] is not None}) > 1
           for t in done["tracks"]), done["tracks"]

step("--report and --check: the report's tracks are the tracks file's; nothing under the blur is found")
reported = fresh_folder("reported")
# A name a spreadsheet would split, were it not quoted.
odd = os.path.join(reported, 'day 2, "take" 1.mp4')
shutil.copy(good, odd)
tracks_file = os.path.join(reported, "tracks.json")
result = run(["--report", "--check", "--tracks", tracks_file, odd], WORK)
assert result.returncode == 0, result.stdout + result.stderr
# A sample of the frames by default: the ends of each track and frames spread between.
sampled = re.search(r"checked (\d+) frames: no face found", result.stdout)
assert sampled and 1 < int(sampled.group(1)) < 25, result.stdout
report_path = os.path.join(reported, 'day 2, "take" 1-blurred-report.csv')
with open(report_path, encoding="utf-8", newline="") as data:
    text = data.read()
assert text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""), repr(text)
rows = list(csv.reader(io.StringIO(text)))
header = rows[0]
assert header[0] == "record" and all(len(row) == len(header) for row in rows), rows
records = {}
for row in rows[1:]:
    records.setdefault(row[0], []).append(dict(zip(header, row)))
assert records["movie"][0]["value"] == odd and records["output"][0]["value"] == \
    os.path.join(reported, 'day 2, "take" 1-blurred.mp4'), records
assert [r["value"] for r in records["margin"]] == ["normal"], records
assert [r["value"] for r in records["smallest_face"]] == ["24"], records
with open(tracks_file, encoding="utf-8") as data:
    movie = json.load(data)["movies"][0]
# The tracks file holds indices from 0 for programs; the report counts frames from 1 for
# people, each with its time (H:MM:SS.mmm) beside it.
from_tracks = sorted((t["id"], t["frames"][0]["frame"] + 1, t["frames"][-1]["frame"] + 1)
                     for t in movie["tracks"])
from_report = sorted((int(r["id"]), int(r["first_frame"]), int(r["last_frame"]))
                     for r in records["track"])
assert from_tracks and from_report == from_tracks, (from_report, from_tracks)
for row in records["track"]:
    assert (row["state"], row["origin"]) == ("blurred", "found"), row
    for end in ("first", "last"):
        index = int(row[end + "_frame"]) - 1
        assert row[end + "_time"] == f"0:00:{index // 25:02d}.{index % 25 * 40:03d}", row
assert [r["value"] for r in records["check"]] == ["no face found"] and "face" not in records
result = run(["--report", "--force", odd], WORK)
with open(report_path, encoding="utf-8", newline="") as data:
    assert data.read().endswith("check,not run,,,,,,,,,,,\r\n"), "the check was said to have run"


step("--check=all looks at every frame")
everything = fresh_folder("checked-all")
result = run(["--check=all", "-o", everything, good], WORK)
assert result.returncode == 0, result.stdout + result.stderr
assert "checked 25 frames: no face found" in result.stdout, result.stdout

step("--smallest-face: six faces 26 px wide in 720p are tracks; the SSD's whole picture alone "
     "misses them")
group = os.path.join(WORK, "group.mp4")
# The astronaut at 150 px has a face 27 px wide; six of them in a wide shot.
places = [(100, 80), (560, 60), (1000, 100), (180, 450), (620, 500), (1040, 430)]
chain = ";".join(f"[g{i}][a{i}]overlay=x={x}+2*t:y={y}[g{i + 1}]" for i, (x, y) in enumerate(places))
subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-loop", "1", "-framerate", "25", "-i",
                os.path.join(FIXTURES, "astronaut.png"), "-filter_complex",
                "color=c=0x30405a:s=1280x720:r=25[g0];[0:v]scale=150:150,split=6" +
                "".join(f"[a{i}]" for i in range(6)) + ";" + chain, "-map", "[g6]",
                "-frames:v", "20", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                group], check=True)
found = {}
for choice in ["default", "10000"]:
    out = fresh_folder(f"group-{choice}")
    tracks_file = os.path.join(out, "tracks.json")
    result = run(["-o", out, "--tracks", tracks_file, group] +
                 ([] if choice == "default" else ["--smallest-face", choice, "--detector", "ssd"]),
                 WORK)
    assert result.returncode == 0, result.stdout + result.stderr
    with open(tracks_file, encoding="utf-8") as data:
        movie = json.load(data)["movies"][0]
    # A face is found when some track's box holds the face's centre (66, 34 into the
    # scaled astronaut) in most frames.
    def holds(frame, x, y):
        left, top, width, height = frame["box"]
        return left <= x + 67 <= left + width and top <= y + 34 <= top + height
    found[choice] = sum(
        any(sum(1 for f in t["frames"] if holds(f, x, y)) >= 15 for t in movie["tracks"])
        for x, y in places)
assert found["default"] == 6, found
assert found["10000"] < 6, found

step("Ctrl+C in the middle of a movie: no partial file, the finished copy kept")
stopped = fresh_folder("stopped")
env = dict(os.environ, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8", TMPDIR=SCRATCH)
# The whole picture alone, so the 1080p movie reaches its save quickly.
program = subprocess.Popen([BATCH, "--jobs", "1", "--smallest-face", "10000", "-o", stopped, good,
                            long_movie], cwd=WORK,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
lines = []
deadline = time.monotonic() + 600
try:
    # The long movie's save has started: its picture is being written.
    for line in program.stdout:
        lines.append(line)
        if line.startswith("long.mp4: saving"):
            break
        assert time.monotonic() < deadline, "".join(lines)
    program.send_signal(signal.SIGINT)
    rest, errors = program.communicate(timeout=60)
finally:
    if program.poll() is None:
        program.kill()
        program.wait()
report = "".join(lines) + rest + errors
assert program.returncode == 130, report
assert "long.mp4: stopped, nothing saved" in rest, report
assert "interrupted" in errors and "1 not done: interrupted" in rest, report
assert listing(stopped) == ["good-blurred.mp4"], listing(stopped)
expect_movie(os.path.join(stopped, "good-blurred.mp4"), 25, True)
assert listing(SCRATCH) == [], f"left in the temporary folder: {listing(SCRATCH)}"

step("on a terminal each movie's line is rewritten in place")
terminal_out = fresh_folder("terminal")
leader, follower = pty.openpty()
program = subprocess.Popen([BATCH, "-o", terminal_out, good], cwd=WORK, stdin=follower,
                           stdout=follower, stderr=follower, env=env)
os.close(follower)
shown = b""
try:
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # the program has gone and closed the terminal
            break
        if not chunk:
            break
        shown += chunk
finally:
    program.wait(timeout=120)
    os.close(leader)
text = shown.decode("utf-8", "replace")
assert program.returncode == 0, text
assert "\x1b[1A\r\x1b[Kgood.mp4: analysing, " in text and "frames/s" in text, repr(text)
assert "good.mp4: done, 25 frames" in text, repr(text)

step("a long movie's three steps: plan, a segment each, join; then the joined project saved")
split = fresh_folder("split")
result = run(["--plan-segments", "3", good], split)
assert result.returncode == 0 and result.stdout == "1:8\n9:16\n17:end\n", result
stretches = result.stdout.split()
segments = []
for number, stretch in enumerate(stretches, 1):
    segment = os.path.join(split, f"segment-{number}.veloram")
    result = run(["--frames", stretch, "--project-out", segment, good], split)
    assert result.returncode == 0, result.stdout + result.stderr
    assert f"good.mp4, frames {stretch.replace(':end', ' to the end').replace(':', ' to ')}: done" \
        in result.stdout, result.stdout
    segments.append(segment)
whole = os.path.join(split, "whole.veloram")
result = run(["--join", segments[2], segments[0], segments[1], "--project-out", whole], split)
assert result.returncode == 0 and "3 segments joined: 25 frames" in result.stdout, result
result = run(["--project", whole, "-o", split, good], split)
assert result.returncode == 0, result.stdout + result.stderr
expect_movie(os.path.join(split, "good-blurred.mp4"), 25, True)
with open(whole, encoding="utf-8") as data:
    joined = json.load(data)
assert joined["version"] == 1 and "segment" not in joined and joined["analysis"]["complete"]

step("segments that do not make one movie are refused with exit 2; a segment is not saved")
other = os.path.join(split, "other.veloram")
assert run(["--frames", "1:end", "--project-out", other, second], split).returncode == 0
damaged = os.path.join(split, "damaged.veloram")
with open(segments[1], encoding="utf-8") as data:
    text = data.read()
with open(damaged, "w", encoding="utf-8") as data:
    data.write(text[: len(text) // 2])
refusals = [
    ([segments[0], segments[2]], "not joined: no stretch covers frames 9-16"),
    ([segments[0], segments[1]], "not joined: no stretch covers the frames from 17 to the movie's end"),
    ([segments[0], segments[1], segments[2], other], "other.veloram is a stretch of another movie"),
    ([segments[0], damaged, segments[2]], "damaged.veloram: it stops being JSON at line"),
    ([segments[0], segments[1], whole], "whole.veloram is not one stretch of a split analysis"),
]
for given, message in refusals:
    result = run(["--join", *given, "--project-out", os.path.join(split, "refused.veloram")], split)
    assert result.returncode == 2 and message in result.stderr, (given, result)
    assert "json.exception" not in result.stderr, result.stderr
assert not os.path.exists(os.path.join(split, "refused.veloram"))
result = run(["--project", segments[1], "-o", fresh_folder("segment-saved"), good], split)
assert result.returncode == 1 and "The project is one stretch of a split analysis" in \
    result.stderr, result

step("a damaged project fails before its movie is planned, even when the copy exists")
result = run(["--project", damaged, "-o", split, good], split)
assert result.returncode == 1 and "skipped" not in result.stdout, result
assert f"good.mp4: not blurred: The project is damaged and cannot be used: {damaged}: it " \
    "stops being JSON at line" in result.stderr and "exception" not in result.stderr, result.stderr
assert listing(SCRATCH) == [], f"left in the temporary folder: {listing(SCRATCH)}"

step("veloram-batch's command lines passed")
