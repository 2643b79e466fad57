#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""Checks an icon theme folder (hicolor/): every NxN/apps/tapquest.png is a
whole, undamaged N by N PNG (each chunk's CRC, the image data inflates to the
size the header promises) and scalable/apps/tapquest.svg is well-formed XML
with a square view box."""
import pathlib
import struct
import sys
import xml.etree.ElementTree as ET
import zlib


def check_png(path, size):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        if pos + 8 > len(data):
            return "cut short"
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = data[pos + 8 + length:pos + 12 + length]
        if len(body) != length or len(crc) != 4:
            return "cut short"
        if struct.unpack(">I", crc)[0] != zlib.crc32(kind + body) & 0xFFFFFFFF:
            return f"bad CRC in {kind.decode(errors='replace')}"
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if not header:
        return "no header"
    w, h, depth, colour = header[:4]
    if (w, h) != (size, size):
        return f"{w}x{h}, not {size}x{size}"
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour)
    if channels is None or depth != 8:
        return f"unexpected pixel format (colour {colour}, depth {depth})"
    try:
        raw = zlib.decompress(idat)
    except zlib.error as e:
        return f"damaged image data ({e})"
    if len(raw) != h * (1 + w * channels):
        return "image data of the wrong size"
    return None


def main():
    root = pathlib.Path(sys.argv[1])
    faults = []
    pngs = sorted(root.glob("*x*/apps/tapquest.png"))
    if len(pngs) < 4:
        faults.append(f"only {len(pngs)} PNG sizes")
    for p in pngs:
        n = int(p.parent.parent.name.split("x")[0])
        fault = check_png(p, n)
        if fault:
            faults.append(f"{p}: {fault}")
    svg = root / "scalable/apps/tapquest.svg"
    try:
        box = ET.parse(svg).getroot().get("viewBox", "").split()
        if len(box) != 4 or box[2] != box[3]:
            faults.append(f"{svg}: view box {box} is not square")
    except (ET.ParseError, OSError) as e:
        faults.append(f"{svg}: {e}")
    for f in faults:
        print("icons:", f, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
