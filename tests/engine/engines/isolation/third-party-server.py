#!/usr/bin/env python3
"""Another origin on 127.0.0.1, as a CDN or an embedded page would be: serves
a PNG and a page, each with the isolation headers only when asked
(?corp=1: Cross-Origin-Resource-Policy; ?coep=1: that and
Cross-Origin-Embedder-Policy). Prints its port, then serves until killed."""
import http.server
import struct
import urllib.parse
import zlib



def png_1x1():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00"))
            + chunk(b"IEND", b""))


PNG = png_1x1()
FRAME = b"<!doctype html><script>parent.postMessage({ thirdPartyFrame: location.search }, '*');</script>"


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        body, kind = {"/pixel.png": (PNG, "image/png"), "/frame.html": (FRAME, "text/html")}.get(
            url.path, (None, None))
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        if "corp" in query or "coep" in query:
            self.send_header("Cross-Origin-Resource-Policy", "cross-origin")
        if "coep" in query:
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
