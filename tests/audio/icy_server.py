#!/usr/bin/python3
# A small ICY radio server on 127.0.0.1 for the radio player's tests, one scenario per path.
# Usage: icy_server.py MP3_FILE OGG_FILE REQUEST_LOG
# Prints "Serving ICY on 127.0.0.1 port N" once it listens; every request's bytes are appended to
# REQUEST_LOG. Paths:
#   /meta    MP3 with icy-metaint 16000: blocks titled "Block 1" twice, an empty one, "Block 2" twice,
#            an empty one, ...; the file loops until the player goes
#   /moved   302 to /meta                  /https   302 to an https:// location
#   /loop    302 to /loop itself           /full    ICY 400 Server Full
#   /html    200 with text/html            /ogg     the Ogg file as audio/ogg
#   /bare    header lines ended by a bare LF, then text without any line end
#   /drop    first time: cut in the middle of a metadata block; later: as /meta
import socketserver
import sys
import threading

MP3 = open(sys.argv[1], "rb").read()
OGG = open(sys.argv[2], "rb").read()
LOG = sys.argv[3]
INTERVAL = 16000
lock = threading.Lock()
counts = {}


def metadata(n):
    if n % 3 == 2:
        return b"\0"
    text = ("StreamTitle='Block %d';StreamUrl='';" % (n // 3 + 1)).encode()
    blocks = (len(text) + 15) // 16
    return bytes([blocks]) + text + b"\0" * (blocks * 16 - len(text))


def stream_with_metadata(send, limit=None):
    sent = 0
    n = 0
    position = 0
    while limit is None or sent < limit:
        chunk = b""
        while len(chunk) < INTERVAL:
            take = MP3[position:position + INTERVAL - len(chunk)]
            chunk += take
            position = (position + len(take)) % len(MP3)
        block = chunk + metadata(n)
        n += 1
        if limit is not None and sent + len(block) > limit:
            block = block[:limit - sent]
        send(block)
        sent += len(block)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        request = b""
        while b"\r\n\r\n" not in request:
            data = self.request.recv(4096)
            if not data:
                return
            request += data
        with lock:
            with open(LOG, "ab") as log:
                log.write(request)
        path = request.split(b" ")[1].decode()
        with lock:
            counts[path] = counts.get(path, 0) + 1
            count = counts[path]
        port = self.server.server_address[1]
        send = self.request.sendall
        try:
            if path == "/meta" or (path == "/drop" and count > 1):
                send(b"ICY 200 OK\r\nicy-name: Python Radio\r\nicy-genre: Test\r\nicy-br: 128\r\n"
                     b"content-type: audio/mpeg\r\nicy-metaint: %d\r\n\r\n" % INTERVAL)
                stream_with_metadata(send)
            elif path == "/drop":
                send(b"ICY 200 OK\r\ncontent-type: audio/mpeg\r\nicy-metaint: %d\r\n\r\n" % INTERVAL)
                # Three blocks, then the audio of the fourth and half of its metadata.
                cut = 4 * INTERVAL + sum(len(metadata(n)) for n in range(3)) + len(metadata(3)) // 2
                stream_with_metadata(send, cut)
            elif path == "/moved":
                send(b"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:%d/meta\r\n\r\n" % port)
            elif path == "/https":
                send(b"HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:%d/meta\r\n\r\n" % port)
            elif path == "/loop":
                send(b"HTTP/1.0 301 Moved\r\nLocation: http://127.0.0.1:%d/loop\r\n\r\n" % port)
            elif path == "/full":
                send(b"ICY 400 Server Full\r\n\r\n")
            elif path == "/html":
                send(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html></html>")
            elif path == "/ogg":
                send(b"HTTP/1.0 200 OK\r\nContent-Type: audio/ogg\r\nicy-name: Ogg Radio\r\n\r\n")
                send(OGG + b"\0" * 16384)
                self.request.recv(1)
            elif path == "/bare":
                send(b"ICY 200 OK\nicy-name: Bare\n\n" + b"x" * 40000)
                self.request.recv(1)
            else:
                send(b"HTTP/1.0 404 Not Found\r\n\r\n")
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", 0), Handler) as server:
    print("Serving ICY on 127.0.0.1 port %d" % server.server_address[1], flush=True)
    server.serve_forever()
