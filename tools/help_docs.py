#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""The README's options table and the man pages dist/tapquest.6 and
dist/tapquest-headless.6, made from the game's own --help, so that they never
disagree.

    tools/help_docs.py BINARY            rewrite README.md's table and the man pages
    tools/help_docs.py BINARY --check    exit 1 (showing the difference) when any is stale

BINARY is tapquest or tapquest-headless (their options are the same)."""
import difflib
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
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


# What the man pages say beyond --help, as (name, text) entries for .TP lists.
ENVIRONMENT = [
    ("XDG_DATA_HOME",
     "the folder of the window game's preferences file, \\fItapquest/prefs.json\\fR in it; "
     "when it is not set (or not an absolute path), \\fI~/.local/share\\fR"),
    ("XDG_CACHE_HOME",
     "the folder of the raster cache, \\fItapquest/\\fR in it; when it is not set (or not an absolute "
     "path), \\fI~/.cache\\fR; with neither it nor \\fBHOME\\fR the art is drawn without a disk cache"),
    ("HOME", "the home folder the two defaults above are in"),
    ("SDL_AUDIODRIVER",
     "SDL's audio driver: \\fBdummy\\fR plays no sound, \\fBdisk\\fR writes the mixed sound to the file "
     "named by \\fBSDL_DISKAUDIOFILE\\fR; the game plays without sound when no audio device opens"),
    ("SDL_VIDEODRIVER",
     "SDL's video driver (\\fBx11\\fR, \\fBwayland\\fR); SDL's \\fBoffscreen\\fR and \\fBdummy\\fR "
     "drivers show nothing, and the window game refuses them unless they are named here"),
]
FILES = [
    ("$XDG_DATA_HOME/tapquest/prefs.json",
     "(or \\fI~/.local/share/tapquest/prefs.json\\fR) the progress and settings of the window game; delete it "
     "to start afresh. Beside it: \\fIprefs.json.lock\\fR, locked while a running copy writes, and "
     "\\fIprefs.json.damaged\\-N\\fR, a damaged file moved aside"),
    ("$XDG_CACHE_HOME/tapquest/",
     "(or \\fI~/.cache/tapquest/\\fR) the raster cache: the window's rasterised art, one \\fI.raster\\fR "
     "file per picture and size, at most 512\\ MB; it may be deleted at any time"),
    ("/usr/share/games/tapquest",
     "the game's data: scenes, art, sounds and ad settings (found from where the binary is: "
     "\\fI../share/games/tapquest\\fR; \\fB\\-\\-assets\\fR names another)"),
]
COPYRIGHT = [
    ".SH COPYRIGHT",
    "Written by the Tapquest authors. The code is under the zlib licence; the art, scene files",
    "and sound recipes under CC BY 4.0.",
]
# The man pages: the window game's, and the headless core's, which has the
# options of every section but the window's.
PAGES = {
    "tapquest": ROOT / "dist" / "tapquest.6",
    "tapquest-headless": ROOT / "dist" / "tapquest-headless.6",
}
WINDOW_ONLY = "(tapquest only)"


def tp_list(entries, literal_name):
    lines = []
    for name, text in entries:
        lines += [".TP", (".I " + name) if literal_name == "I" else ("\\fB" + name + "\\fR"), text]
    return lines


def options_roff(sections, page):
    lines = [".SH OPTIONS"]
    for heading, options in sections:
        if page == "tapquest-headless" and heading.endswith(WINDOW_ONLY):
            continue
        if heading != "Options":
            lines += [".SS " + roff(heading)]
        for flags, desc in options:
            lines += [".TP", "\\fB" + roff(flags) + "\\fR", roff(desc)]
    return lines


def man_text(page, sections, exit_status, version):
    exit_roff = [".SH EXIT STATUS", roff(exit_status.removeprefix("Exit status:").strip())]
    # The man page's licence lines, which the licence checker (reuse lint) would
    # otherwise take for this file's own.
    # REUSE-IgnoreStart
    head = [
        '.\\" SPDX-FileCopyrightText: 2026 The Tapquest authors',
        '.\\" SPDX-License-Identifier: CC-BY-4.0',
        # REUSE-IgnoreEnd
        f'.\\" Made from {page} \\-\\-help by tools/help_docs.py; do not edit by hand.',
        f'.TH {roff(page.upper())} 6 "" "tapquest {version}" "Games"',
        ".SH NAME",
    ]
    if page == "tapquest":
        return "\n".join(head + [
            "tapquest \\- a puzzle game of illustrated situations",
            ".SH SYNOPSIS",
            ".B tapquest",
            "[\\fIoptions\\fR]",
            ".SH DESCRIPTION",
            "Each level of Tapquest is one illustrated situation: after a short countdown a panel of two",
            "to four choices appears; tap one and watch what happens. The right choice leads to the next",
            "level, a wrong one to the fail screen and the level starts again. The game shows simulated",
            "ads, from no real ad network and with no tracking.",
            ".PP",
            ".B tapquest",
            "plays in a window; it also runs headless and writes screenshots.",
        ] + options_roff(sections, page) + [
            ".SH CONTROLS",
            "A click or a touch is a tap.",
            ".B M",
            "mutes and unmutes,",
            ".B F11",
            "toggles full screen,",
            ".B Escape",
            "is the back key.",
        ] + exit_roff + [".SH ENVIRONMENT"] + tp_list(ENVIRONMENT, "B") + [".SH FILES"] + tp_list(FILES, "I") + [
            ".SH SEE ALSO",
            ".BR tapquest\\-headless (6)",
        ] + COPYRIGHT) + "\n"
    return "\n".join(head + [
        "tapquest\\-headless \\- the Tapquest game without a window, for tests, traces and replays",
        ".SH SYNOPSIS",
        ".B tapquest\\-headless",
        "[\\fIoptions\\fR]",
        ".SH DESCRIPTION",
        ".B tapquest\\-headless",
        "is the core of the puzzle game",
        ".BR tapquest (6)",
        "alone: it links no graphics or sound library and always runs headless, on a fixed frame",
        "clock, so that a run is the same on every machine. It writes the trace of everything the",
        "game does (\\fB\\-\\-trace\\fR), plays the levels' choices (\\fB\\-\\-choose\\fR,",
        "\\fB\\-\\-autoplay\\fR) and replays recordings made by either binary (\\fB\\-\\-replay\\fR),",
        "for tests, scene authors and bug reports. It takes the options of",
        ".BR tapquest (6)",
        "except those of the window.",
    ] + options_roff(sections, page) + exit_roff + [
        ".SH ENVIRONMENT",
        "None of its own: its preferences are in memory unless \\fB\\-\\-prefs\\fR names a file, and it",
        "opens no window and no audio device.",
        ".SH FILES",
    ] + tp_list(FILES[2:], "I") + [
        ".SH SEE ALSO",
        ".BR tapquest (6)",
    ] + COPYRIGHT) + "\n"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary, check = sys.argv[1], "--check" in sys.argv[2:]
    text = help_text(binary)
    sections, exit_status = parse(text)
    if sum(len(o) for _, o in sections) < 5 or not exit_status:
        sys.exit("help_docs: found fewer than 5 options or no exit status in --help:\n" + text)
    version = subprocess.run([binary, "--version"], check=True, capture_output=True, text=True).stdout.split()[-1]
    wanted = {README: readme_text(sections, exit_status)}
    for page, path in PAGES.items():
        wanted[path] = man_text(page, sections, exit_status, version)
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
