#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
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
    """Sections of --help: [(heading, [(flags, description)])], and the
    closing "Exit status: ..." paragraph. An option line starts (after an
    indent) with '-'; lines indented further continue its description; a line
    ending in ':' at the margin starts a section."""
    sections, exit_status, in_exit = [], "", False
    for line in text.splitlines():
        if line.startswith("Exit status:"):
            in_exit = True
        if in_exit:
            exit_status = (exit_status + " " + line.strip()).strip()
            continue
        m = re.match(r"^(\S.*):$", line)
        if m:
            sections.append((m.group(1), []))
            continue
        if not sections:
            continue
        options = sections[-1][1]
        m = re.match(r"^( {1,8})(-\S.*?)(?: {2,}(\S.*))?$", line)
        if m:
            options.append([m.group(2).strip(), (m.group(3) or "").strip()])
            continue
        m = re.match(r"^ {9,}(\S.*)$", line)
        if m and options:
            options[-1][1] = (options[-1][1] + " " + m.group(1).strip()).strip()
    return [(h, [tuple(o) for o in opts]) for h, opts in sections if opts], exit_status


def md_escape(s):
    return s.replace("|", "\\|")


def table(options):
    rows = ["| option | meaning |", "|---|---|"]
    for flags, desc in options:
        rows.append(f"| `{md_escape(flags)}` | {md_escape(desc)} |")
    return "\n".join(rows)


def markdown(sections, exit_status):
    parts = []
    for heading, options in sections:
        if heading != "Options":
            parts.append(f"{heading}:\n")
        parts.append(table(options) + "\n")
    parts.append(exit_status)
    return "\n".join(parts)


def readme_text(sections, exit_status):
    text = README.read_text()
    if BEGIN not in text or END not in text:
        sys.exit(f"help_docs: README.md has no '{BEGIN}' ... '{END}' block")
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    return head + BEGIN + "\n" + markdown(sections, exit_status) + "\n" + END + tail


def roff(s):
    s = s.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", s)


def man_text(sections, exit_status, version):
    # The man page's licence lines, which the licence checker (reuse lint) would
    # otherwise take for this file's own.
    # REUSE-IgnoreStart
    lines = [
        '.\\" SPDX-FileCopyrightText: 2026 The Tapquest authors',
        '.\\" SPDX-License-Identifier: CC-BY-4.0',
        # REUSE-IgnoreEnd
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
    for heading, options in sections:
        if heading != "Options":
            lines += [".SS " + roff(heading)]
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
        roff(exit_status.removeprefix("Exit status:").strip()),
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
    sections, exit_status = parse(text)
    if sum(len(o) for _, o in sections) < 5 or not exit_status:
        sys.exit("help_docs: found fewer than 5 options or no exit status in --help:\n" + text)
    version = subprocess.run([binary, "--version"], check=True, capture_output=True, text=True).stdout.split()[-1]
    wanted = {README: readme_text(sections, exit_status), MAN: man_text(sections, exit_status, version)}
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
