#!/usr/bin/python3
"""HTTP or HTTPS server for the URL tests, on 127.0.0.1 and a port the system picks.

Prints "port N" once it listens. Every request line is appended to the log file before the answer
is sent, so a test that has its answer can count the requests. Paths:

  /files/NAME       the file NAME of the root folder, with its length
  /chunked/NAME     the same without a length (chunked transfer encoding)
  /cut/NAME         the full length announced, half the bytes sent, then the connection closed
  /stall/NAME       the full length announced, half the bytes sent, then nothing until the
                    client hangs up
  /silent           no answer at all until the client hangs up
  /huge             a length of 3,000,000,000 announced, 1000 bytes sent, then nothing
  /long/NAME        a length a byte short of the file announced, the whole file sent
  /drip/NAME        the full length announced, then a byte every tenth of a second
  /loop             a redirect to itself
  /redirect?to=URL  a redirect to URL
  anything else     404
"""
import argparse
import http.server
import os
import ssl
import sys
import time
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    log = open(args.log, "a", buffering=1)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *values):
            pass

        def wait_for_hang_up(self):
            try:
                while self.rfile.read(1):
                    pass
            except OSError:
                pass
            self.close_connection = True

        def body(self, name):
            path = os.path.join(args.root, os.path.basename(name))
            try:
                with open(path, "rb") as f:
                    return f.read()
            except OSError:
                return None

        def head(self, status, length=None, extra=()):
            self.send_response(status)
            if length is not None:
                self.send_header("Content-Length", str(length))
            for key, value in extra:
                self.send_header(key, value)
            self.send_header("Connection", "close")
            self.end_headers()

        def do_GET(self):
            log.write(self.path + "\n")
            log.flush()
            self.close_connection = True
            url = urllib.parse.urlsplit(self.path)
            kind, _, name = url.path.lstrip("/").partition("/")
            data = self.body(name) if name else None
            if kind == "files" and data is not None:
                self.head(200, len(data))
                self.wfile.write(data)
            elif kind == "chunked" and data is not None:
                self.head(200, None, [("Transfer-Encoding", "chunked")])
                for start in range(0, len(data), 4096):
                    piece = data[start:start + 4096]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            elif kind == "cut" and data is not None:
                self.head(200, len(data))
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
            elif kind == "stall" and data is not None:
                self.head(200, len(data))
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.wait_for_hang_up()
            elif kind == "long" and data is not None:
                self.head(200, len(data) - 1)
                self.wfile.write(data)
                self.wfile.flush()
            elif kind == "drip" and data is not None:
                self.head(200, len(data))
                self.wfile.flush()
                try:
                    for value in data:
                        self.wfile.write(bytes([value]))
                        self.wfile.flush()
                        time.sleep(0.1)
                except OSError:
                    pass
            elif kind == "silent":
                self.wait_for_hang_up()
            elif kind == "huge":
                self.head(200, 3000000000)
                self.wfile.write(b"%" * 1000)
                self.wfile.flush()
                self.wait_for_hang_up()
            elif kind == "loop":
                self.head(302, 0, [("Location", "/loop")])
            elif kind == "redirect":
                target = urllib.parse.parse_qs(url.query).get("to", [""])[0]
                self.head(302, 0, [("Location", target)])
            else:
                self.head(404, 0)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    sys.stdout.write("port %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
