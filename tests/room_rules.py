#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""The rooms of src/ and which may include which, checked over every
#include line (the rule the README's layout section states):

    app -> front ends (frontend, web) -> session
        -> game code (framework, levels, menu, sound, ads) -> scenes
        -> engine -> services

A room includes its own headers and those of rooms below it, never one
above it; the game code's rooms may include one another. synth (the sound
synthesiser) sits on services beside the engine. adnet (the simulated ad
network) sits beside services too, and only session and app include it:
everything else reaches ads through the ad SDK interface. The two front
ends never include each other. An SDL header is included in frontend and
app alone. A quoted include names a room of src/ (or a file beside the
one including it), never a folder outside src/ such as tools/.

    room_rules.py SRC_DIR     exit 1, listing each include that breaks the rule
    room_rules.py --self-test checks that a tree breaking each rule is caught
"""
import os
import re
import sys
import tempfile

LAYER = {
    "services": 0,
    "adnet": 1, "engine": 1, "synth": 1,
    "scenes": 2,
    "framework": 3, "levels": 3, "menu": 3, "sound": 3, "ads": 3,
    "session": 4,
    "frontend": 5, "web": 5,
    "app": 6,
}
GAME_CODE = {"framework", "levels", "menu", "sound", "ads"}
ADNET_USERS = {"adnet", "session", "app"}
SDL_USERS = {"frontend", "app"}
SOURCES = (".cpp", ".hpp", ".h", ".inc")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def fault(room, target):
    """Why `room` may not include a header of `target`, or None."""
    if target == room:
        return None
    if target == "adnet" and room not in ADNET_USERS:
        return "only session and app include the simulated ad network (the others go through services/ad_sdk.hpp)"
    if LAYER[target] < LAYER[room]:
        return None
    if LAYER[target] == LAYER[room] and room in GAME_CODE and target in GAME_CODE:
        return None
    if LAYER[target] == LAYER[room]:
        return f"{room} and {target} sit side by side and never include each other"
    return f"{target} is above {room}"


def check(src):
    found = []
    for top in sorted(os.listdir(src)):
        if not os.path.isdir(os.path.join(src, top)):
            continue
        if top not in LAYER:
            found.append(f"{top}/: a room the rule does not know (add it to tests/room_rules.py and the README)")
            continue
        for folder, _, files in sorted(os.walk(os.path.join(src, top))):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                where = os.path.relpath(path, src)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        quoted, header = m.group(1) == '"', m.group(2)
                        if os.path.basename(header).startswith("SDL") and top not in SDL_USERS:
                            found.append(f"{where}:{number}: {header}: SDL is included in frontend and app alone")
                            continue
                        if not quoted:
                            continue
                        if "/" not in header:
                            if not os.path.exists(os.path.join(folder, header)):
                                found.append(f"{where}:{number}: {header}: not a file beside it nor a room's header")
                            continue
                        target = header.split("/", 1)[0]
                        if target not in LAYER:
                            found.append(f"{where}:{number}: {header}: from outside the rooms of src/")
                            continue
                        why = fault(top, target)
                        if why:
                            found.append(f"{where}:{number}: {header}: {why}")
    return found


def self_test():
    # Each line: (room, file, include line, what the report must say).
    cases = [
        ("engine", "engine.cpp", '#include "scenes/scene_loader.hpp"', "scenes is above engine"),
        ("session", "pointer.cpp", '#include "frontend/ad_card.hpp"', "frontend is above session"),
        ("frontend", "renderer.hpp", '#include "adnet/simulated_network.hpp"', "only session and app"),
        ("web", "web_main.cpp", '#include "frontend/renderer.hpp"', "never include each other"),
        ("web", "glue.cpp", '#include "sfxgen/sfxgen.hpp"', "from outside the rooms"),
        ("session", "window.cpp", "#include <SDL.h>", "SDL is included in frontend and app alone"),
        ("engine", "view.cpp", '#include "nearby.hpp"', "not a file beside it"),
    ]
    allowed = [
        ("levels", "lvl_1.cpp", '#include "framework/level.hpp"'),
        ("framework", "level.hpp", '#include "sound/audio_ctrl.hpp"'),
        ("app", "main.cpp", '#include "adnet/simulated_network.hpp"'),
        ("app", "main.cpp", "#include <SDL.h>"),
        ("web", "web_main.cpp", '#include "synth/sfx.hpp"'),
        ("scenes", "scene_loader.cpp", '#include "engine/engine.hpp"'),
        ("engine", "engine.cpp", "#include <nlohmann/json.hpp>"),
    ]
    failed = []
    with tempfile.TemporaryDirectory() as src:
        for i, (room, name, line, _) in enumerate(cases):
            os.makedirs(os.path.join(src, room), exist_ok=True)
            with open(os.path.join(src, room, f"{i}_{name}"), "w") as f:
                f.write(f"// a file\n{line}\n")
        for i, (room, name, line) in enumerate(allowed):
            os.makedirs(os.path.join(src, room), exist_ok=True)
            with open(os.path.join(src, room, f"ok{i}_{name}"), "w") as f:
                f.write(f"{line}\n")
        report = check(src)
        for i, (room, name, line, says) in enumerate(cases):
            hits = [r for r in report if r.startswith(f"{room}/{i}_{name}:2: ")]
            if len(hits) != 1 or says not in hits[0]:
                failed.append(f"{room}/{name}: {line!r} not reported as {says!r}: {hits}")
        for r in report:
            if "/ok" in r:
                failed.append(f"reported although allowed: {r}")
    for f in failed:
        print(f, file=sys.stderr)
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = check(sys.argv[1])
    for f in found:
        print(f, file=sys.stderr)
    if found:
        print(f"{len(found)} include(s) break the rooms' rule (README: How the code is laid out)", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
