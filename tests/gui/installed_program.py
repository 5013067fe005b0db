#!/usr/bin/env python3
"""Installs the built Veloram into a temporary prefix with `cmake --install`, moves the
prefix elsewhere, and starts the installed program under Xvfb from an unrelated folder:
in English it must find its model archive (a movie is analysed to the end) and its
pictures (the start-up logo and the credits come up with no warning); in Japanese its
catalog (the quit question is asked in Japanese). The installed veloram-batch blurs a
movie from there too, and speaks Japanese from the same catalog."""

import atexit
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from xdriver import READOUT, Program, keys, sh, step

CMAKE, BUILD = sys.argv[1], sys.argv[2]
ICON_SIZES = sys.argv[3].split(";")
WORK = tempfile.mkdtemp(prefix="veloram-installed-")
# Gone however the test ends, a failed assertion included.
atexit.register(shutil.rmtree, WORK, ignore_errors=True)

step("cmake --install into a temporary prefix, which then moves")
sh(CMAKE, "--install", BUILD, "--prefix", os.path.join(WORK, "first", "usr"))
os.rename(os.path.join(WORK, "first"), os.path.join(WORK, "moved"))
PREFIX = os.path.join(WORK, "moved", "usr")

expected = ["bin/veloram", "bin/veloram-batch", "share/veloram/rsrc.dat", "share/veloram/veloram_logo.png",
            "share/veloram/copyrights.png", "share/veloram/small_face_detector.LICENSE",
            "share/locale/ja/LC_MESSAGES/Veloram.mo",
            "share/applications/veloram.desktop", "share/metainfo/org.example.veloram.metainfo.xml",
            "share/mime/packages/veloram-project.xml", "share/man/man1/veloram.1.gz",
            "share/man/man1/veloram-batch.1.gz",
            "share/doc/veloram/copyright", "share/doc/veloram/changelog.gz",
            "share/doc/veloram/examples/slurm/veloram-batch.sbatch",
            "share/doc/veloram/examples/slurm/veloram-long.sh"]
expected += [f"share/icons/hicolor/{s}x{s}/apps/veloram.png" for s in ICON_SIZES]
installed = sorted(os.path.relpath(os.path.join(folder, name), PREFIX)
                   for folder, _, names in os.walk(PREFIX) for name in names)
assert installed == sorted(expected), f"installed files: {installed}"
assert os.access(os.path.join(PREFIX, "bin/veloram"), os.X_OK)
assert os.access(os.path.join(PREFIX, "share/doc/veloram/examples/slurm/veloram-long.sh"), os.X_OK)

step("each icon's size is its folder's")
for size in ICON_SIZES:
    with open(os.path.join(PREFIX, f"share/icons/hicolor/{size}x{size}/apps/veloram.png"),
              "rb") as icon:
        header = icon.read(26)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{size}: not a PNG"
    width, height, depth, colour = struct.unpack(">IIBB", header[16:26])
    assert (width, height) == (int(size), int(size)), f"{size}: {width}x{height}"
    assert colour == 6, f"{size}: no transparency (PNG colour type {colour})"

step("desktop-file-validate on the installed entry")
entry = os.path.join(PREFIX, "share/applications/veloram.desktop")
result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
assert result.returncode == 0 and not result.stdout.strip(), result.stdout + result.stderr
with open(entry, encoding="utf-8") as text:
    lines = text.read().splitlines()
assert "Exec=veloram %f" in lines and "Icon=veloram" in lines, lines
for key in ("Name=", "Comment=", "Comment[ja]=", "MimeType=video/"):
    assert any(line.startswith(key) for line in lines), f"no {key} in {lines}"

step("the installed metainfo is valid and its launchable is the installed entry")
# validate-tree looks the launchable's desktop ID up among the tree's entries.
result = subprocess.run(["appstreamcli", "validate-tree", "--no-net", "--pedantic",
                         os.path.dirname(PREFIX)], capture_output=True, text=True)
assert result.returncode == 0, result.stdout + result.stderr

movie = os.path.join(WORK, "bars.mp4")
sh("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
   "-frames:v", "5", "-pix_fmt", "yuv420p", movie)
# The program starts from an empty folder with an empty home: nothing there or in the
# environment points at the installed resources.
elsewhere = os.path.join(WORK, "elsewhere")
os.mkdir(elsewhere)


def start(language):
    env = dict(os.environ, HOME=elsewhere, GSETTINGS_BACKEND="memory", LANG=language,
               LC_ALL=language)
    return Program([os.path.join(PREFIX, "bin/veloram")], env=env, cwd=elsewhere)


step("English: the logo, the detector and the credits are found")
app = start("en_US.UTF-8")
try:
    app.dismiss_about()
    main = app.wait_window(READOUT)
    app.open_movie(main, movie)
    keys(main, "space")
    app.answer_box("Confirm", "Finish the process")
    keys(main, "F1")
    app.dismiss_about()
    app.quit()
finally:
    app.stop()

step("Japanese: the quit question comes from the installed catalog")
app = start("ja_JP.UTF-8")
try:
    app.dismiss_about()
    main = app.wait_window(READOUT)
    keys(main, "ctrl+q")
    app.answer_box("確認", "Veloram を終了しますか？")
    app.check_running("the quit question's No")
    app.quit(question_title="確認")
finally:
    app.stop()

step("veloram-batch: the detector and the catalog are found from the installed prefix")
batch = os.path.join(PREFIX, "bin/veloram-batch")
env = dict(os.environ, HOME=elsewhere, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
result = subprocess.run([batch, "-o", elsewhere, movie], capture_output=True, text=True, env=env,
                        cwd=elsewhere, timeout=120)
assert result.returncode == 0, result.stdout + result.stderr
assert "1 done, 0 failed, 0 skipped" in result.stdout, result.stdout
assert os.path.getsize(os.path.join(elsewhere, "bars-blurred.mp4")) > 0
env.update(LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8")
result = subprocess.run([batch, "--help"], capture_output=True, text=True, env=env, timeout=30)
assert result.returncode == 0 and result.stdout.startswith("使い方: veloram-batch"), result.stdout

shutil.rmtree(WORK, ignore_errors=True)
step("the installed program found all its resources")
