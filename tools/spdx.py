#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""Every source file of the game starts with an SPDX line naming its licence
(the code is under Zlib; see LICENSE).

    tools/spdx.py            list the source files without one; exit 1 if any
    tools/spdx.py --add      give each of them `SPDX-License-Identifier: Zlib`

Source files: C and C++ (also the extensionless compat headers in src/web/compat/),
JavaScript, CSS, HTML, Python, shell, CMake, and the scripts in scripts/ and
.ci/. Data (JSON scenes, SVG art, recipes) has no room for a comment: LICENSE
says it is under CC BY 4.0."""
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TAG = "SPDX-License-Identifier:"
SLASHES = {".cpp", ".hpp", ".c", ".h", ".js", ".mjs"}
HASHES = {".py", ".sh", ".cmake"}


def style(path):
    """The comment form of a file's SPDX line, or None for files that are not source."""
    name, suffix = path.name, path.suffix
    if name.endswith(".in"):
        name, suffix = name[:-3], pathlib.Path(name[:-3]).suffix
    rel = path.relative_to(ROOT).as_posix()
    if suffix in SLASHES or rel.startswith("src/web/compat/"):
        return "// {}"
    if suffix == ".css":
        return "/* {} */"
    if suffix == ".html":
        return "<!-- {} -->"
    if suffix in HASHES or name == "CMakeLists.txt" or rel.startswith(("scripts/", ".ci/")):
        return "# {}"
    return None


def source_files():
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True, capture_output=True).stdout
    for rel in listed.decode().split("\0"):
        if not rel:
            continue
        p = ROOT / rel
        if p.is_file() and not p.is_symlink() and style(p):
            yield p


def has_line(text):
    return any(TAG in line for line in text.splitlines()[:3])


def add(path):
    text = path.read_text()
    line = style(path).format(TAG + " Zlib") + "\n"
    lines = text.splitlines(keepends=True)
    # After a #! line or a doctype, which must stay first.
    at = 1 if lines and (lines[0].startswith("#!") or lines[0].lower().startswith("<!doctype")) else 0
    lines.insert(at, line)
    path.write_text("".join(lines))


def main():
    missing = [p for p in source_files() if not has_line(p.read_text(errors="replace"))]
    if "--add" in sys.argv[1:]:
        for p in missing:
            add(p)
        print(f"spdx: added the line to {len(missing)} files")
        return 0
    for p in missing:
        print(f"{p.relative_to(ROOT)}: no SPDX-License-Identifier line in its first three lines")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
