#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""The README's options table and the man page dist/tapquest.6, made from the
game's own --help, so that the three never disagree.

    tools/help_docs.py BINARY            rewrite README.md's table and dist/tapquest.6
    tools/help_docs.py BINARY --check    exit 1 (showing the difference) when either is stale

BINARY is tapquest or tapquest-headless (their options are the same)."""
import difflib
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
MAN = ROOT / "dist" / "tapquest.6"
BEGIN = "<!-- options: made from --help by tools/help_docs.py; do not edit by hand -->"
END = "<!-- end of options -->"


def help_text(binary):
    out = subprocess.run([binary, "--help"], check=True, capture_output=True, text=True, timeout=30)
    return out.stdout


def parse(text):
    """[(flags, description)] from the option lines of --help: an option line
    starts (after an indent) with '-'; lines indented further continue the
    description."""
    options = []
    for line in text.splitlines():
        m = re.match(r"^( {1,8})(-\S.*?)(?: {2,}(\S.*))?$", line)
        if m:
            options.append([m.group(2).strip(), (m.group(3) or "").strip()])
            continue
        m = re.match(r"^ {9,}(\S.*)$", line)
        if m and options:
            options[-1][1] = (options[-1][1] + " " + m.group(1).strip()).strip()
            continue
        if line.strip() and options and not line.startswith(" "):
            pass  # a heading or a paragraph between groups
    return [(f, d) for f, d in options]


def md_escape(s):
    return s.replace("|", "\\|")


def table(options):
    rows = ["| option | meaning |", "|---|---|"]
    for flags, desc in options:
        rows.append(f"| `{md_escape(flags)}` | {md_escape(desc)} |")
    return "\n".join(rows)


def readme_text(options):
    text = README.read_text()
    if BEGIN not in text or END not in text:
        sys.exit(f"help_docs: README.md has no '{BEGIN}' ... '{END}' block")
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    return head + BEGIN + "\n" + table(options) + "\n" + END + tail


def roff(s):
    s = s.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", s)


def man_text(options, version):
    lines = [
        '.\\" SPDX-License-Identifier: CC-BY-4.0',
        '.\\" Made from tapquest --help by tools/help_docs.py; do not edit by hand.',
        f'.TH TAPQUEST 6 "" "tapquest {version}" "Games"',
        ".SH NAME",
        "tapquest, tapquest\\-headless \\- a puzzle game of illustrated situations",
        ".SH SYNOPSIS",
        ".B tapquest",
        "[\\fIoptions\\fR]",
        ".br",
        ".B tapquest\\-headless",
        "[\\fIoptions\\fR]",
        ".SH DESCRIPTION",
        "Each level of Tapquest is one illustrated situation: after a short countdown a panel of two",
        "to four choices appears; tap one and watch what happens. The right choice leads to the next",
        "level, a wrong one to the fail screen and the level starts again.",
        ".PP",
        ".B tapquest",
        "plays in a window; it also runs headless and writes screenshots.",
        ".B tapquest\\-headless",
        "is the game's core alone, always headless, for tests, traces and bug reports.",
        ".SH OPTIONS",
    ]
    for flags, desc in options:
        lines += [".TP", "\\fB" + roff(flags) + "\\fR", roff(desc)]
    lines += [
        ".SH CONTROLS",
        "A click or a touch is a tap.",
        ".B M",
        "mutes and unmutes,",
        ".B F11",
        "toggles full screen,",
        ".B Escape",
        "is the back key.",
        ".SH EXIT STATUS",
        ".TP",
        ".B 0",
        "a normal end.",
        ".TP",
        ".B 2",
        "bad arguments; a scene file that is refused or missing; no display for the window; the game's",
        "data folder missing or incomplete, or its ad settings missing or damaged; a screenshot time",
        "past the end of the run.",
        ".SH FILES",
        ".TP",
        ".I $XDG_DATA_HOME/tapquest/prefs.json",
        "(or",
        ".IR ~/.local/share/tapquest/prefs.json )",
        "the progress and settings of the window game; delete it to start afresh.",
        ".TP",
        ".I /usr/share/games/tapquest",
        "the game's data (found from where the binary is: \\fI../share/games/tapquest\\fR).",
        ".SH COPYRIGHT",
        "Copyright The Tapquest authors. The code is under the zlib licence; the art, scene files",
        "and sound recipes under CC BY 4.0.",
    ]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary, check = sys.argv[1], "--check" in sys.argv[2:]
    text = help_text(binary)
    options = parse(text)
    if len(options) < 5:
        sys.exit("help_docs: found fewer than 5 options in --help:\n" + text)
    version = subprocess.run([binary, "--version"], check=True, capture_output=True, text=True).stdout.split()[-1]
    wanted = {README: readme_text(options), MAN: man_text(options, version)}
    stale = False
    for path, new in wanted.items():
        old = path.read_text() if path.exists() else ""
        if old == new:
            continue
        if check:
            stale = True
            sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                       str(path.relative_to(ROOT)), "from --help"))
        else:
            path.write_text(new)
            print(f"help_docs: wrote {path.relative_to(ROOT)}")
    if stale:
        print("help_docs: out of date with --help; run tools/help_docs.py BINARY", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
