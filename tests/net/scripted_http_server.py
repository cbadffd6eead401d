#!/usr/bin/python3
# Scripted HTTP answers for the download tests, one scenario per request path, on 127.0.0.1 only:
# scripted_http_server.py (the port is chosen by the system and printed on the first line).
import socketserver
import sys
import time

BODY = bytes(range(256)) * 40  # 10240 bytes, every byte value


def pause():
    # Lets the client read what was sent so far as its own chunk.
    time.sleep(0.02)


def send_parts(conn, parts):
    for part in parts:
        conn.sendall(part)
        pause()


def chunked(conn):
    head = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n"
    pieces = [BODY[:26], BODY[26:4122], BODY[4122:]]
    # Size lines in both cases with an extension; the CR LF after a chunk split across writes.
    send_parts(conn, [head, b"1a;ext=1\r\n", pieces[0], b"\r", b"\n1000\r\n", pieces[1][:100],
                      pieces[1][100:], b"\r\n", (b"%x\r\n" % len(pieces[2])).upper(), pieces[2],
                      b"\r\n0\r\nX-Trailer: yes\r\n\r\n"])


def chunked_cut(conn):
    send_parts(conn, [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", b"100\r\n", BODY[:50]])


def chunked_no_end(conn):
    send_parts(conn, [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", b"a\r\n0123456789\r\n"])


def no_length(conn):
    send_parts(conn, [b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n", BODY[:5000], BODY[5000:]])


def length_kept_open(conn):
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
    wait_for_client_close(conn)


def length_with_close(conn):
    send_parts(conn, [b"HTTP/1.1 200 OK\r\nContent-Length: 10240\r\nConnection: close\r\n\r\n", BODY])


def truncated(conn):
    send_parts(conn, [b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", BODY[:50]])


def close_early(conn):
    pass


def close_in_headers(conn):
    send_parts(conn, [b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"])


def redirect_loop(conn):
    conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n")


def redirect_chain(conn):
    # Relative, then folder-relative, then absolute with the port: /chain -> /r/a/b -> /r/x -> /chunked.
    conn.sendall(b"HTTP/1.1 301 Moved\r\nLocation: /r/a/b\r\n\r\n")


def redirect_up(conn):
    conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: ../x\r\n\r\n")


def redirect_absolute(conn):
    port = conn.getsockname()[1]
    conn.sendall(b"HTTP/1.1 307 Temporary\r\nLocation: http://127.0.0.1:%d/chunked\r\n\r\n" % port)


def no_location(conn):
    conn.sendall(b"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n")


def not_found(conn):
    conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")


def server_error(conn):
    conn.sendall(b"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")


def huge_header(conn):
    # A header line that never ends.
    conn.sendall(b"HTTP/1.1 200 OK\r\nX-Huge: ")
    for _ in range(64):
        conn.sendall(b"h" * 16384)
    wait_for_client_close(conn)


def garbage(conn):
    conn.sendall(b"\x00\xff\xfeNOT HTTP AT ALL\r\n\r\n")


def version_1_2(conn):
    conn.sendall(b"HTTP/1.2 200 OK\r\nContent-Length: 2\r\n\r\nok")


def icy(conn):
    conn.sendall(b"ICY 200 OK\r\n\r\nstream")


def wait_for_client_close(conn):
    conn.settimeout(20)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


SCENARIOS = {
    "/chunked": chunked,
    "/chunked-cut": chunked_cut,
    "/chunked-no-end": chunked_no_end,
    "/no-length": no_length,
    "/length-kept-open": length_kept_open,
    "/length-with-close": length_with_close,
    "/truncated": truncated,
    "/close-early": close_early,
    "/close-in-headers": close_in_headers,
    "/loop": redirect_loop,
    "/chain": redirect_chain,
    "/r/a/b": redirect_up,
    "/r/x": redirect_absolute,
    "/no-location": no_location,
    "/404": not_found,
    "/500": server_error,
    "/huge-header": huge_header,
    "/garbage": garbage,
    "/http-1.2": version_1_2,
    "/icy": icy,
}


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        conn.settimeout(10)
        data = b""
        try:
            while b"\r\n\r\n" not in data:
                part = conn.recv(4096)
                if not part:
                    return
                data += part
            fields = data.split(b"\r\n", 1)[0].split(b" ")
            path = fields[1].decode("latin-1") if len(fields) > 1 else ""
            if path == "/echo":
                # The request exactly as it arrived, as the body.
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(data) + data)
            else:
                SCENARIOS.get(path, not_found)(conn)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    with Server(("127.0.0.1", 0), Handler) as server:
        print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
