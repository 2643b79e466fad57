#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""Prints the AudioCtrl component block that every scene with sounds carries:
each of the bank's 41 fields names the clip of the same name."""
import json
import sys

FIELDS = ("drill explosion doorOpen doorClose computerClick buttonClick mosquito flute "
          "laserDeactivate sleep eat ice wheel tape steam fire drop electricShock scissorCut "
          "bulbOff camZoom fail vomit perfume sand ouch freeze waterSplash ballHit punch "
          "waterDrop ball match stoneDoor holy walk6 bat stoneBreak zombie coinsBag coinDrop").split()


def block(obj="audio"):
    return {"class": "AudioCtrl", "object": obj, "fields": {f: f for f in FIELDS}}


if __name__ == "__main__":
    print(json.dumps(block(sys.argv[1] if len(sys.argv) > 1 else "audio"), indent=2))
