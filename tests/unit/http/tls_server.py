#!/usr/bin/env python3
"""A loopback HTTPS server for the HTTP facility's tests, with a certificate authority made for
this run only. Prints "<port> <ca-file>" on its first line, then serves until stdin closes."""
import gzip
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time


def make_certificates(folder):
    def run(*args):
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ca_key, ca_crt = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.crt")
    key, csr, crt = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.crt"))
    ext = os.path.join(folder, "ext.cnf")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
        "/CN=bridge test authority", "-keyout", ca_key, "-out", ca_crt)
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
        key, "-out", csr)
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key,
        "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", crt)
    return ca_crt, crt, key


# Compressed answers: one that inflates to 1 MiB, and one of about 80 kB that inflates to 80 MiB.
SMALL_GZIP = gzip.compress(b"abcdefgh" * (1 << 17))
BOMB_GZIP = gzip.compress(bytes(80 << 20), compresslevel=9)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        data = self.rfile.read(length) if length else b""
        port = self.server.server_address[1]
        path = self.path
        if path == "/hello":
            self.reply(200, b"hello", [("Content-Type", "text/plain"), ("X-Test", "yes")])
        elif path == "/echo":
            seen = "%s %s auth=%s" % (self.command, data.decode("latin-1"),
                                      self.headers.get("Authorization", "-"))
            self.reply(201, seen.encode("latin-1"))
        elif path == "/to-hello":
            self.reply(302, headers=[("Location", "/hello")])
        elif path == "/see-other":
            self.reply(303, headers=[("Location", "/echo")])
        elif path == "/to-foreign":
            self.reply(302, headers=[("Location", "https://127.0.0.1:%d/hello" % port)])
        elif path == "/to-http":
            self.reply(307, headers=[("Location", "http://localhost:%d/hello" % port)])
        elif path == "/loop":
            self.reply(302, headers=[("Location", "/loop")])
        elif path == "/slow":
            time.sleep(10)
            self.reply(200, b"late")
        elif path == "/binary":
            self.reply(200, bytes(range(256)))
        elif path == "/gzip-small":
            self.reply(200, SMALL_GZIP, [("Content-Encoding", "gzip")])
        elif path == "/gzip-bomb":
            self.reply(200, BOMB_GZIP, [("Content-Encoding", "gzip")])
        elif path in ("/cut-off", "/gzip-cut-off"):
            # Announces the whole body, sends a tenth of it and closes the connection.
            body = b"x" * 1000 if path == "/cut-off" else SMALL_GZIP
            self.send_response(200)
            if path == "/gzip-cut-off":
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:len(body) // 10])
            self.close_connection = True
        else:
            self.reply(404, b"no such page")

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = handle_any


def main():
    folder = tempfile.mkdtemp(prefix="bridge-tls-")
    ca, crt, key = make_certificates(folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(crt, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], ca, flush=True)
    sys.stdin.read()  # the test closes our stdin when it is done
    server.shutdown()


if __name__ == "__main__":
    main()
