#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""Every letter of every shipped text has a glyph in a font the window draws
it with: the Noto family fontconfig gives for the language's script, else
DejaVu Sans (a Latin name or a dash in an Arabic text), both weights. A
letter in neither shows as a missing-glyph box."""
import glob
import json
import os
import subprocess
import sys

TEXT = sys.argv[1]  # the compiled catalogues (the build's tapquest-data/text)
FAMILIES = {"ar": "Noto Sans Arabic", "hi": "Noto Sans Devanagari", "ja": "Noto Sans CJK JP",
            "zh-CN": "Noto Sans CJK SC"}


def charset(family, weight):
    match = subprocess.run(["fc-match", "-f", "%{file}|%{index}|%{family[0]}", family + ":" + weight],
                           capture_output=True, text=True, check=True).stdout
    path, index, got = match.split("|")
    if got != family:
        sys.exit("fonts: fontconfig has no %s %s (it gives %s)" % (family, weight, got))
    ranges = subprocess.run(["fc-query", "-i", index, "-f", "%{charset}", path],
                            capture_output=True, text=True, check=True).stdout.split()
    out = set()
    for r in ranges:
        lo, _, hi = r.partition("-")
        out.update(range(int(lo, 16), int(hi or lo, 16) + 1))
    return out


faults = []
languages = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(TEXT, "*.json")))
if len(languages) < 2:
    sys.exit("fonts: no catalogues in " + TEXT)
for weight in ("regular", "bold"):
    latin = charset("DejaVu Sans", weight)
    for lang in languages:
        have = latin | (charset(FAMILIES[lang], weight) if lang in FAMILIES else set())
        with open(os.path.join(TEXT, lang + ".json"), encoding="utf-8") as f:
            texts = json.load(f)
        for key, words in sorted(texts.items()):
            missing = sorted({c for c in words if c != "\n" and ord(c) not in have})
            if missing:
                faults.append("%s %s (%s): no glyph for %s in \"%s\"" % (
                    lang, key, weight, " ".join("U+%04X" % ord(c) for c in missing), words))
for f in faults:
    print(f)
if faults:
    sys.exit(1)
print("fonts: every letter of %d languages' texts has a glyph" % len(languages))
