#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""Compiles the catalogues for the game: OUT/en.json from the template and
OUT/<lang>.json from each po/<lang>.po, each one JSON object of id -> text
(untranslated and fuzzy entries left out: the game shows those in English).
GNU msgfmt checks and compiles each file; Python's gettext reads the result.

tools/po_compile.py OUT
"""
import gettext
import glob
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def compiled(po, english):
    with tempfile.TemporaryDirectory() as tmp:
        mo = os.path.join(tmp, "t.mo")
        if english:
            src = subprocess.run(["msgen", po], check=True, capture_output=True).stdout
            # The template's header is a template's: its format checks alone.
            subprocess.run(["msgfmt", "--check-format", "--check-domain", "-o", mo, "-"], input=src, check=True)
        else:
            subprocess.run(["msgfmt", "--check", "-o", mo, po], check=True)
        with open(mo, "rb") as f:
            cat = gettext.GNUTranslations(f)._catalog
    out = {}
    for key, text in cat.items():
        if isinstance(key, str) and "\x04" in key:
            ctxt, _ = key.split("\x04", 1)
            out[ctxt] = text
    return out


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    files = [("en", os.path.join(ROOT, "po", "tapquest.pot"), True)]
    files += [(os.path.basename(p)[:-3], p, False) for p in sorted(glob.glob(os.path.join(ROOT, "po", "*.po")))]
    for lang, po, english in files:
        texts = compiled(po, english)
        text = json.dumps(dict(sorted(texts.items())), ensure_ascii=False, separators=(",", ":")) + "\n"
        path = os.path.join(out_dir, lang + ".json")
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except FileNotFoundError:
            pass
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
