#!/usr/bin/python3
# The web search's fixture server on 127.0.0.1 (port chosen by the system, printed on the first
# line): web_fixture_server.py FOLDER LOG. A request "/path?query" is answered with the file
# FOLDER/path?query that the test wrote (404 when there is none); every request line is appended to
# LOG. Fixed routes: /endless (a body without length that never ends), /oversized (a length far
# above any limit), /slow (a short body sent a byte at a time), /stall (part of a body, then nothing
# for a minute) and /500. A file FOLDER/path.redirect makes /path answer 302 to the path it holds on
# the same host.
import http.server
import os
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(self.server.log, "a", encoding="latin-1") as log:
            log.write(self.requestline + "\n")
        route = ROUTES.get(self.path)
        try:
            if route:
                route(self)
            else:
                self.send_file()
        except OSError:
            pass

    def send_file(self):
        name = os.path.normpath(os.path.join(self.server.folder, self.path.lstrip("/")))
        if name.startswith(self.server.folder + os.sep) and os.path.isfile(name + ".redirect"):
            with open(name + ".redirect", encoding="latin-1") as f:
                self.redirect(f.read().strip())
            return
        if not name.startswith(self.server.folder + os.sep) or not os.path.isfile(name):
            self.send_error(404)
            return
        with open(name, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def endless(self):
        self.send_response(200)
        self.end_headers()
        block = b"<p>endless</p>\n" * 256
        while True:
            self.wfile.write(block)

    def oversized(self):
        self.send_response(200)
        self.send_header("Content-Length", "1000000000")
        self.end_headers()
        self.wfile.write(b"x" * 1024)

    def slow(self):
        body = b"slow body\n"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for i in range(len(body)):
            self.wfile.write(body[i:i + 1])
            self.wfile.flush()
            time.sleep(0.02)

    def stall(self):
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.write(b"s" * 100)
        self.wfile.flush()
        time.sleep(60)

    def redirect(self, path):
        self.send_response(302)
        self.send_header("Location", "http://%s%s" % (self.headers["Host"], path))
        self.send_header("Content-Length", "0")
        self.end_headers()

    def error_500(self):
        self.send_error(500)


ROUTES = {
    "/endless": Handler.endless,
    "/oversized": Handler.oversized,
    "/slow": Handler.slow,
    "/stall": Handler.stall,
    "/500": Handler.error_500,
}


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.folder = os.path.realpath(sys.argv[1])
    server.log = sys.argv[2]
    print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
