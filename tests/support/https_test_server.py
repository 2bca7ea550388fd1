"""A local https server for the download tests.

Usage: https_test_server.py CERT KEY DIR
Listens on 127.0.0.1 on a free port and prints "PORT <n>" once it accepts
connections.  Every request's head is appended to DIR/requests.txt before the
answer goes out.  Paths:
  /files/<name>   the file DIR/files/<name>, else 404 Not Found
  /slow           200 announcing 1000000 bytes, sends 1000 and then waits
                  until the client goes
  /redirect-http  302 to the plain-http form of /files/entry.pdb
  /big            200 without a length, 65 MiB of text, then the end
  /silent         answers nothing until the client goes
  /short          200 announcing 1000 bytes, sends 100 and closes
  /bomb           200, gzip-encoded: 32 KiB that inflate to 32 MiB
  /drip           200 announcing 800 bytes, sent as 16 pieces of 50 bytes
                  0.1 s apart: piece i is the digit i % 10 fifty times
"""
import gzip
import http.server
import os
import select
import ssl
import sys
import time

CERT, KEY, ROOT = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with open(os.path.join(ROOT, "requests.txt"), "a", encoding="latin-1") as log:
            log.write(self.requestline + "\n")
            for name, value in self.headers.items():
                log.write(f"{name}: {value}\n")
            log.write("\n")

    def send_body(self, status, body, reason=None):
        self.send_response(status, reason)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        path = self.path.split("?", 1)[0]
        if path.startswith("/files/"):
            name = path[len("/files/"):]
            file = os.path.join(ROOT, "files", name)
            if "/" in name or not os.path.isfile(file):
                self.send_body(404, b"no such entry", "Not Found")
                return
            with open(file, "rb") as data:
                self.send_body(200, data.read())
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(b"HEADER" + b"x" * 994)
            self.wfile.flush()
            # The client's going makes the socket readable (end of file).
            select.select([self.connection], [], [], 60)
            self.close_connection = True
        elif path == "/silent":
            select.select([self.connection], [], [], 60)
            self.close_connection = True
        elif path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"HEADER" + b"s" * 94)
            self.close_connection = True
        elif path == "/bomb":
            bomb = gzip.compress(b"HEADER" + b"\0" * (32 * 1024 * 1024), 9)
            self.send_response(200)
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(bomb)))
            self.end_headers()
            try:
                self.wfile.write(bomb)
            except OSError:
                pass
        elif path == "/drip":
            self.send_response(200)
            self.send_header("Content-Length", "800")
            self.end_headers()
            self.wfile.flush()
            try:
                for i in range(16):
                    time.sleep(0.1)
                    self.wfile.write(str(i % 10).encode() * 50)
                    self.wfile.flush()
            except OSError:
                pass
        elif path == "/redirect-http":
            host, port = self.server.server_address[:2]
            self.send_response(302)
            self.send_header("Location", f"http://{host}:{port}/files/entry.pdb")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/big":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"HEADER" + b"y" * (1024 * 1024 - 6)
            try:
                for _ in range(65):
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
        else:
            self.send_body(404, b"unknown", "Not Found")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"PORT {server.server_address[1]}", flush=True)
server.serve_forever()
