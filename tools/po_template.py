#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""Writes po/tapquest.pot, the translators' template, from the sources: every
text a scene file names ({"id": ..., "en": ...}) and every text the code names
with text_ref("id", "English") (C++) or tr("id", "English") (the page and
the C++ that looks texts up itself). The id
is the entry's msgctxt, the English its msgid.

tools/po_template.py [--check]   (--check: exit 1 when the template is stale)
"""
import glob
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CODE_REF = re.compile(r'\b(?:text_ref|tr)\(\s*"([A-Za-z0-9_.-]+)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*\)')


def scene_texts(path, rel, out):
    def walk(v, at):
        if isinstance(v, dict):
            if set(v) == {"id", "en"} and isinstance(v["id"], str) and isinstance(v["en"], str):
                out.append((v["id"], v["en"], f"{rel}:{at or '/'}"))
                return
            for k, x in v.items():
                walk(x, at + "/" + k.replace("~", "~0").replace("/", "~1"))
        elif isinstance(v, list):
            for i, x in enumerate(v):
                walk(x, f"{at}/{i}")
    with open(path, encoding="utf-8") as f:
        walk(json.load(f), "")


def code_texts(path, rel, out):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # By file alone: a line number would make the template stale at every
    # edit above the text.
    for m in CODE_REF.finditer(text):
        en = json.loads('"' + m.group(2) + '"')
        out.append((m.group(1), en, rel))


def collect():
    out = []
    for pattern, reader in (("assets/scenes/*.json", scene_texts), ("assets/scenes/kit/*.json", scene_texts),
                            ("src/**/*.cpp", code_texts), ("web/*.js", code_texts),
                            ("web/*.html", code_texts)):
        for path in sorted(glob.glob(os.path.join(ROOT, pattern), recursive=True)):
            reader(path, os.path.relpath(path, ROOT), out)
    entries = {}
    for id_, en, where in out:
        if id_ in entries and entries[id_][0] != en:
            sys.exit(f"{where}: text id {id_!r} is {en!r} here and {entries[id_][0]!r} at {entries[id_][1][0]}")
        places = entries.setdefault(id_, (en, []))[1]
        if where not in places:
            places.append(where)
    return entries


def po_quote(s):
    s = s.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t")
    if "\n" in s:
        parts = s.split("\n")
        lines = [p + "\\n" for p in parts[:-1]] + ([parts[-1]] if parts[-1] else [])
        return '""\n' + "\n".join(f'"{p}"' for p in lines)
    return f'"{s}"'


def template(entries):
    head = ('# The texts of Tapquest, for translators.\n'
            '# SPDX-' 'FileCopyrightText: 2026 The Tapquest authors\n'
            '# SPDX-' 'License-Identifier: Zlib\n'
            '# Made by tools/po_template.py from the scene files and the code; do not edit.\n'
            '# Each entry\'s msgctxt is the text\'s stable id. {name} in a text is filled in by the game.\n'
            '#, fuzzy\n'
            'msgid ""\nmsgstr ""\n'
            '"Project-Id-Version: tapquest\\n"\n'
            '"Language: \\n"\n'
            '"MIME-Version: 1.0\\n"\n'
            '"Content-Type: text/plain; charset=UTF-8\\n"\n'
            '"Content-Transfer-Encoding: 8bit\\n"\n')
    body = []
    for id_ in sorted(entries):
        en, where = entries[id_]
        refs = "".join(f"#: {w}\n" for w in where)
        body.append(f"{refs}msgctxt {po_quote(id_)}\nmsgid {po_quote(en)}\nmsgstr \"\"\n")
    return head + "\n" + "\n".join(body)


def main():
    text = template(collect())
    path = os.path.join(ROOT, "po", "tapquest.pot")
    if "--check" in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit("po/tapquest.pot is stale: run tools/po_template.py")
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
