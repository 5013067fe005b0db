#!/usr/bin/env python3
"""Checks what the desktop reads of Veloram without starting it: the desktop entry and
the AppStream metainfo pass their validators and agree with each other and with the
Debian changelog, and, with the MIME type and the entry in a temporary data folder,
both readers of the shared MIME database (xdg-mime, which file managers' scripts use,
and GLib, which GTK's file managers use) take a project file for a Veloram project and
name veloram.desktop as the program that opens it."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

PACKAGING, VERSION = sys.argv[1], sys.argv[2]
ENTRY = os.path.join(PACKAGING, "veloram.desktop")
METAINFO = os.path.join(PACKAGING, "org.example.veloram.metainfo.xml")
MIME = os.path.join(PACKAGING, "veloram-project.xml")
PROJECT_TYPE = "application/x-veloram-project"

TOOLS = ["desktop-file-validate", "update-desktop-database", "appstreamcli",
         "update-mime-database", "xdg-mime", "mimetype", "gio"]
missing = [tool for tool in TOOLS if shutil.which(tool) is None]
assert not missing, f"missing {missing}: scripts/setup.sh installs them"


def run(*command, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    assert result.returncode == 0, f"{' '.join(command)}:\n{result.stdout}{result.stderr}"
    return result.stdout


print("== desktop-file-validate", flush=True)
output = run("desktop-file-validate", ENTRY)
assert not output.strip(), output
with open(ENTRY, encoding="utf-8") as text:
    entry = dict(line.split("=", 1) for line in text.read().splitlines() if "=" in line)
# %f: the file manager hands over the file that was opened.
assert re.fullmatch(r"\S+ %[fF]", entry["Exec"]), entry["Exec"]
mime_types = entry["MimeType"].rstrip(";").split(";")
assert PROJECT_TYPE in mime_types and "video/mp4" in mime_types, mime_types

print("== appstreamcli validate --pedantic", flush=True)
print(run("appstreamcli", "validate", "--no-net", "--pedantic", "--explain", METAINFO))
component = ElementTree.parse(METAINFO).getroot()
categories = [c.text for c in component.iterfind("categories/category")]
assert categories == entry["Categories"].rstrip(";").split(";"), (categories, entry["Categories"])
assert component.findtext("launchable[@type='desktop-id']") == "veloram.desktop"
provided = [m.text for m in component.iterfind("provides/mediatype")]
assert provided == [PROJECT_TYPE], provided

# The newest release is the changelog's, which takes the project's version.
with open(os.path.join(PACKAGING, "changelog"), encoding="utf-8") as text:
    changelog = text.read()
assert changelog.startswith("veloram (@PROJECT_VERSION@)"), changelog.splitlines()[0]
stamp = re.search(r"^ -- .*  \w{3}, (\d{2}) (\w{3}) (\d{4}) ", changelog, re.MULTILINE)
months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
changelog_date = f"{stamp[3]}-{months.index(stamp[2]) + 1:02d}-{stamp[1]}"
newest = component.find("releases/release")
assert (newest.get("version"), newest.get("date")) == (VERSION, changelog_date), \
    (newest.attrib, VERSION, changelog_date)

work = tempfile.mkdtemp(prefix="veloram-desktop-")
try:
    print("== the MIME type and the entry in a temporary data folder", flush=True)
    data = os.path.join(work, "data")
    os.makedirs(os.path.join(data, "mime", "packages"))
    os.makedirs(os.path.join(data, "applications"))
    shutil.copy(MIME, os.path.join(data, "mime", "packages"))
    shutil.copy(ENTRY, os.path.join(data, "applications"))
    # Only these: xdg-mime asks the desktop it finds in the environment, and without
    # one it reads the shared MIME database through File::MimeInfo's mimetype.
    env = {"PATH": os.environ["PATH"], "HOME": work, "LANG": "C.UTF-8",
           "XDG_DATA_HOME": data, "XDG_DATA_DIRS": "/usr/share"}
    run("update-mime-database", os.path.join(data, "mime"), env=env)
    run("update-desktop-database", os.path.join(data, "applications"), env=env)

    project = '{"format": "veloram-project", "version": 1, "movie": {"path": "/a.mp4"}}\n'
    indented = '{\n  "format": "veloram-project",\n  "version": 1\n}\n'
    compact = '{"format":"veloram-project","version":1}'
    other = '{"format": "another-project", "version": 1}\n'
    cases = [  # file name, content, type
        ("walk.veloram", project, PROJECT_TYPE),
        ("broken.veloram", "{}\n", PROJECT_TYPE),              # the name alone decides
        ("renamed", project, PROJECT_TYPE),                    # the content alone decides
        ("indented", indented, PROJECT_TYPE),
        ("compact", compact, PROJECT_TYPE),
        ("other", other, "text/plain"),
        ("other.json", other, "application/json"),
        ("exported.json", project, "application/json"),       # a named type is kept
    ]
    failures = []
    for name, content, expected in cases:
        path = os.path.join(work, name)
        with open(path, "w", encoding="utf-8") as file:
            file.write(content)
        xdg = run("xdg-mime", "query", "filetype", path, env=env).strip()
        glib = re.search(r"standard::content-type: (\S+)",
                         run("gio", "info", "-a", "standard::content-type", path, env=env))[1]
        print(f"{name:18} xdg-mime {xdg:32} gio {glib}")
        if (xdg, glib) != (expected, expected):
            failures.append(f"{name}: expected {expected}, xdg-mime {xdg}, gio {glib}")
    assert not failures, "\n".join(failures)

    print("== the program that opens a project", flush=True)
    default = run("xdg-mime", "query", "default", PROJECT_TYPE, env=env).strip()
    assert default == "veloram.desktop", default
finally:
    shutil.rmtree(work)
print("== desktop files checked")
