#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""dist/copyright, the Debian copyright file (machine-readable format 1.0), made
from the licence facts the REUSE tool reads: the SPDX lines at the top of the
files and .reuse/dep5 for the files that have no room for them.

    tools/copyright.py           rewrite dist/copyright
    tools/copyright.py --check   exit 1 (showing the difference) when it is stale

`Files: *` is the licence and copyright of most files at the top (the build
files: the code's); the others are listed by the folders whose files all share
one (`assets/art/*`), otherwise file by file.
Needs `reuse` (Debian's package)."""
import collections
import difflib
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "dist" / "copyright"


def facts():
    """{path: (licences, copyrights)} for every file the REUSE tool covers."""
    spdx = subprocess.run(["reuse", "--root", str(ROOT), "spdx"], cwd=ROOT, check=True,
                          capture_output=True, text=True).stdout
    files, path, text = {}, None, None
    for line in spdx.splitlines():
        if text is not None:  # inside a <text>...</text> block
            text.append(line)
            if line.endswith("</text>"):
                files[path][1].update(t.strip() for t in "\n".join(text)[:-len("</text>")].splitlines() if t.strip())
                text = None
            continue
        key, _, value = line.partition(": ")
        if key == "FileName":
            path = value.removeprefix("./")
            files[path] = (set(), set())
        elif key == "LicenseInfoInFile" and path:
            files[path][0].add(value)
        elif key == "FileCopyrightText" and path and value not in ("NONE", "NOASSERTION"):
            value = value.removeprefix("<text>")
            if value.endswith("</text>"):
                files[path][1].update(t.strip() for t in value[:-len("</text>")].splitlines() if t.strip())
            else:
                text = [value]
    # This file holds every licence's name and text, not claims about itself.
    files.pop(OUT.relative_to(ROOT).as_posix(), None)
    # REUSE-IgnoreStart (a tag to strip, not a claim about this file)
    tag = "SPDX-FileCopyrightText: "
    # REUSE-IgnoreEnd
    return {p: (" AND ".join(sorted(lic)), tuple(sorted(c.removeprefix(tag) for c in cr)))
            for p, (lic, cr) in files.items()}


def stanzas(files):
    """[(patterns, (licence, copyrights))], `*` first, in the order DEP-5 reads them (last match wins).
    `*` takes what most of the top folder's own files are under (the build files: the code's licence)."""
    common = collections.Counter(k for p, k in files.items() if "/" not in p).most_common(1)[0][0]
    out = collections.defaultdict(list)

    def walk(folder, inherited):
        inside = {p: k for p, k in files.items() if folder == "" or p.startswith(folder + "/")}
        kinds = set(inside.values())
        if folder and len(kinds) == 1:
            kind = kinds.pop()
            if kind != inherited:
                out[kind].append(folder + "/*")
            return
        subfolders = set()
        for p, kind in inside.items():
            rest = p[len(folder) + 1:] if folder else p
            if "/" in rest:
                subfolders.add((folder + "/" if folder else "") + rest.split("/")[0])
            elif kind != inherited:
                out[kind].append(p)
        for sub in sorted(subfolders):
            walk(sub, inherited)

    walk("", common)
    return [(["*"], common)] + sorted(((sorted(pats), kind) for kind, pats in out.items()), key=lambda s: s[0])


def licence_text(name):
    lines = (ROOT / "LICENSES" / f"{name}.txt").read_text().rstrip("\n").splitlines()
    return "\n".join(" " + line.rstrip() if line.strip() else " ." for line in lines)


def copyright_text():
    files = facts()
    parts = ["Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
             "Upstream-Name: Tapquest\n"
             "Comment: Made by tools/copyright.py from the files' SPDX lines and\n"
             " .reuse/dep5; do not edit by hand.\n"]
    used = set()
    for patterns, (licence, copyrights) in stanzas(files):
        used.update(licence.split(" AND "))
        parts.append("Files: " + "\n ".join(patterns) + "\n"
                     "Copyright: " + "\n ".join(copyrights) + "\n"
                     "License: " + licence + "\n")
    for name in sorted(used):
        parts.append(f"License: {name}\n{licence_text(name)}\n")
    return "\n".join(parts)


def main():
    new = copyright_text()
    if "--check" in sys.argv[1:]:
        old = OUT.read_text() if OUT.exists() else ""
        if old != new:
            sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                       "dist/copyright", "made now"))
            print("copyright: dist/copyright is stale; run tools/copyright.py")
            return 1
        return 0
    OUT.write_text(new)
    return 0


if __name__ == "__main__":
    sys.exit(main())
