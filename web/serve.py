#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""Serves the built site (build-web/site) on the loopback interface only.

    serve.py SITE_DIR [--port N] [--no-gzip] [--log FILE] [--rate BYTES_PER_S]

Prints the address once it listens (--port 0 picks a free port). Every
response says no-cache, so that the service worker, not the browser's HTTP
cache, decides what an offline start uses; a browser asking again for a file
it holds (If-None-Match with the file's ETag or, without one, If-Modified-Since
with its exact date) is answered 304 Not Modified, as nginx answers it. Text, the module and the package
are sent compressed to a browser that takes it, as a real host sends them:
Brotli where the browser takes it (and Python has the brotli module, Debian's
python3-brotli), else gzip (--no-gzip: as they are). --log FILE: one JSON
line per response, as it went out: {"path", "status", "bytes" (the body on
the wire), "gzip" (sent compressed), "encoding" ("br", "gzip" or null)}.
--rate N: each body is sent at N bytes a second at most (a slow link, for
tests of what the page shows while it downloads).
"""
import argparse
import functools
import gzip
import http
import http.server
import io
import json
import os
import sys
import threading
import time

try:
    import brotli
except ImportError:  # gzip only
    brotli = None

# What a host compresses: everything but pictures that are compressed already.
COMPRESSED_TYPES = ("text/", "application/wasm", "application/octet-stream", "application/javascript",
                    "application/json", "application/manifest+json", "image/svg+xml")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
        ".svg": "image/svg+xml",
    }

    gzip_on = True
    rate = 0
    log = None
    log_lock = threading.Lock()
    packed = {}  # (path, size, mtime, encoding) -> compressed bytes, made once

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def log_message(self, format, *args):
        pass

    def note(self, status, size, packed):
        if not self.log:
            return
        line = json.dumps({"path": self.path, "status": int(status), "bytes": size, "gzip": bool(packed),
                           "encoding": packed or None})
        with self.log_lock:
            self.log.write(line + "\n")
            self.log.flush()

    def send_error(self, code, message=None, explain=None):
        self.note(code, 0, None)
        super().send_error(code, message, explain)

    def encoding(self, ctype):
        """How the body goes: "br", "gzip" or None (as it is)."""
        if not self.gzip_on or self.headers.get("Range") or not ctype.startswith(COMPRESSED_TYPES):
            return None
        accepted = set()
        for e in self.headers.get("Accept-Encoding", "").split(","):
            name, _, params = e.partition(";")
            if params.strip().replace(" ", "") not in ("q=0", "q=0.0", "q=0.00", "q=0.000"):
                accepted.add(name.strip().lower())
        if brotli and "br" in accepted:
            return "br"
        return "gzip" if "gzip" in accepted else None

    def copyfile(self, source, outputfile):
        if not self.rate:
            return super().copyfile(source, outputfile)
        chunk = max(1024, self.rate // 20)
        while True:
            data = source.read(chunk)
            if not data:
                return
            outputfile.write(data)
            outputfile.flush()
            time.sleep(len(data) / self.rate)

    def send_head(self):
        path = self.translate_path(self.path)
        index = os.path.join(path, "index.html")
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/") and os.path.isfile(index):
            path = index
        if not os.path.isfile(path):
            return super().send_head()
        ctype = self.guess_type(path)
        try:
            st = os.stat(path)
            with open(path, "rb") as f:
                body = f.read()
        except OSError:
            self.send_error(http.HTTPStatus.NOT_FOUND, "File not found")
            return None
        packed = self.encoding(ctype)
        # The file as it is now, and as it is sent (compressed or not).
        suffix = {"br": "-br", "gzip": "-gz"}.get(packed, "")
        etag = f'"{st.st_mtime_ns:x}-{st.st_size:x}{suffix}"'
        modified = self.date_time_string(st.st_mtime)
        if self.headers.get("If-None-Match") is not None:
            held = etag in (t.strip() for t in self.headers["If-None-Match"].split(","))
        else:
            held = self.headers.get("If-Modified-Since") == modified
        if held:
            self.send_response(http.HTTPStatus.NOT_MODIFIED)
            self.send_header("ETag", etag)
            self.end_headers()
            self.note(http.HTTPStatus.NOT_MODIFIED, 0, None)
            return None
        if packed:
            key = (path, st.st_size, st.st_mtime_ns, packed)
            if key not in self.packed:
                # Brotli's quality 9 packs the module a sixth smaller than
                # gzip does, in a tenth of a second; 11 would take seconds.
                self.packed[key] = brotli.compress(body, quality=9) if packed == "br" else gzip.compress(body, 9, mtime=0)
            body = self.packed[key]
        self.send_response(http.HTTPStatus.OK)
        self.send_header("Content-Type", ctype)
        if packed:
            self.send_header("Content-Encoding", packed)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", modified)
        self.send_header("ETag", etag)
        self.end_headers()
        self.note(http.HTTPStatus.OK, len(body) if self.command != "HEAD" else 0, packed)
        return io.BytesIO(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that goes away mid-download (a reload, a closed tab) is no fault.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("site")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--no-gzip", action="store_true", help="send every file as it is")
    parser.add_argument("--log", help="one JSON line per response to this file")
    parser.add_argument("--rate", type=int, default=0, help="send each body at this many bytes a second at most")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        parser.error("--port: expected 0 to 65535")
    Handler.gzip_on = not args.no_gzip
    Handler.rate = max(0, args.rate)
    if args.log:
        Handler.log = open(args.log, "a", encoding="utf-8")
    handler = functools.partial(Handler, directory=args.site)
    try:
        server = Server(("127.0.0.1", args.port), handler)
    except OSError as e:
        print(f"tapquest: cannot listen on 127.0.0.1:{args.port}: {e.strerror}", file=sys.stderr)
        return 2
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
