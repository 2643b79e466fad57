#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""Loudness (by Debian's libebur128) of raw audio as SDL's disk audio driver
writes the window's mixer output: 16-bit stereo at 44100 Hz, native byte
order. From the first sound to the end of the last, as one window with no
gate: a measure of how much sound there is that does not move with where a
short sound falls among EBU R 128's 400 ms blocks (the gated figure of a run
with a few short sounds moves by a few tenths of a LU from run to run).

    loudness.py FILE...   one line per file: its loudness in LUFS
"""
import ctypes
import ctypes.util
import sys

EBUR128_MODE_M = 1 << 0  # as libebur128's header defines it
RATE = 44100


def loudness(path, lib):
    lib.ebur128_init.restype = ctypes.c_void_p
    lib.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    lib.ebur128_set_max_window.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.ebur128_add_frames_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
    lib.ebur128_loudness_window.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_double)]
    lib.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
    with open(path, "rb") as f:
        data = f.read()
    # From the first sound to the end of the last: the silence before and
    # after (exact zeros from the mixer) is as long as the run took.
    data = data[:len(data) // 4 * 4]
    start = (len(data) - len(data.lstrip(b"\0"))) // 4 * 4
    end = len(data) - (len(data) - len(data.rstrip(b"\0"))) // 4 * 4
    data = data[start:max(start, end)]
    frames = len(data) // 4
    if frames == 0:
        raise SystemExit(f"loudness: {path} holds no sound")
    window_ms = frames * 1000 // RATE
    state = ctypes.c_void_p(lib.ebur128_init(2, RATE, EBUR128_MODE_M))
    buffer = ctypes.create_string_buffer(data[:frames * 4], frames * 4)
    out = ctypes.c_double()
    if (lib.ebur128_set_max_window(state, window_ms) != 0 or lib.ebur128_add_frames_short(state, buffer, frames) != 0
            or lib.ebur128_loudness_window(state, window_ms, ctypes.byref(out)) != 0):
        raise SystemExit(f"loudness: libebur128 refused {path}")
    lib.ebur128_destroy(ctypes.byref(state))
    return out.value


def main():
    name = ctypes.util.find_library("ebur128")
    if not name:
        raise SystemExit("loudness: no libebur128 (Debian's libebur128-1)")
    lib = ctypes.CDLL(name)
    for path in sys.argv[1:]:
        print(f"{loudness(path, lib):.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
