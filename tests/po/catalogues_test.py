#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""The translators' catalogues against the sources, with GNU gettext's own
tools: the template is the one the sources make, every PO file passes
msgfmt --check, merges with the template (msgmerge) leaving no text
untranslated, fuzzy or obsolete, and keeps each text's {placeholders}."""
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = sys.argv[1]
faults = []

r = subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tools", "po_template.py"), "--check"],
                   capture_output=True, text=True)
if r.returncode != 0:
    faults.append(r.stderr.strip() or r.stdout.strip())

pot = os.path.join(ROOT, "po", "tapquest.pot")


def entries(text):
    """(msgctxt, msgid, msgstr, fuzzy) of each entry of a PO text."""
    out = []
    for block in text.split("\n\n"):
        def field(key):
            m = re.search(r"^" + key + r' ((?:".*"\n?)+)', block + "\n", re.M)
            if not m:
                return None
            # PO escapes (\n, \", \\, \t) read as JSON's do.
            return json.loads('"' + "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1))) + '"')
        ctxt = field("msgctxt")
        if ctxt is not None:
            out.append((ctxt, field("msgid"), field("msgstr"), "#, fuzzy" in block))
    return out


with open(pot, encoding="utf-8") as f:
    template_ids = {c for c, _, _, _ in entries(f.read())}

pos = sorted(glob.glob(os.path.join(ROOT, "po", "*.po")))
if len(pos) != 11:
    faults.append(f"expected 11 translations beside English, found {len(pos)}")
for po in pos:
    name = os.path.basename(po)
    r = subprocess.run(["msgfmt", "--check", "--check-accelerators", "-o", os.devnull, po], capture_output=True, text=True)
    if r.returncode != 0:
        faults.append(f"{name}: msgfmt --check: {r.stderr.strip()}")
    with tempfile.TemporaryDirectory() as tmp:
        merged = os.path.join(tmp, name)
        r = subprocess.run(["msgmerge", "--quiet", "--no-fuzzy-matching", "-o", merged, po, pot], capture_output=True, text=True)
        if r.returncode != 0:
            faults.append(f"{name}: msgmerge: {r.stderr.strip()}")
            continue
        with open(merged, encoding="utf-8") as f:
            got = entries(f.read())
        with open(merged, encoding="utf-8") as f:
            obsolete = [l for l in f if l.startswith("#~ msgctxt")]
    if obsolete:
        faults.append(f"{name}: ids no longer in the sources: " + ", ".join(l.split('"')[1] for l in obsolete))
    missing = sorted(c for c, _, s, fz in got if not s or fz)
    if missing:
        faults.append(f"{name}: untranslated or fuzzy: " + ", ".join(missing))
    for c, en, s, _ in got:
        if s and sorted(re.findall(r"\{\w+\}", en)) != sorted(re.findall(r"\{\w+\}", s)):
            faults.append(f"{name}: {c}: placeholders differ from the English ({en!r} / {s!r})")
    with open(po, encoding="utf-8") as f:
        if "await review by native speakers" not in f.read(2000):
            faults.append(f"{name}: the header does not say the translations await review by native speakers")

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
