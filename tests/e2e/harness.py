#!/usr/bin/env python3
"""End-to-end runner: runs the unchanged program in a sandbox where every outside host is a fixture.

Usage (as root):
    python3 tests/e2e/harness.py --program build/pellora [--edition NAME=PATH ...]
                                 --out build/e2e-output --screenshots build/e2e-screenshots
                                 cases.links:foreign_https_link_opens_in_default_handler

The runner re-executes itself in private mount, network and process namespaces, so the loopback
address, /etc/hosts, the certificate bundle, the X display and every process it starts belong to
this one test and vanish with it. Inside, it
  - brings up lo and maps every fixture host to 127.0.0.1 through a generated hosts file;
  - makes a certificate authority for the run and one leaf certificate per host, and mounts the
    system bundle plus that authority over /etc/ssl/certs/ca-certificates.crt;
  - serves the fixture pages of tests/e2e/pages/<host>/ over HTTPS on 127.0.0.1:443 and :8443
    (certificate picked by SNI) and plain HTTP on :80, recording every request;
  - starts Xvfb, writes a fake default handler for https, http and mailto into a fresh HOME;
  - runs the test case, a function taking the World below.

Only the standard library is used; outside tools are openssl, Xvfb, xdotool, xwininfo, xprop and
ImageMagick's import.
"""

import argparse
import ctypes
import ctypes.util
import http.server
import importlib
import json
import os
import re
import shutil
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse

sys.dont_write_bytecode = True  # the source tree stays as checked out
HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")

APP_HOST = "app.pellora.com"
APP_URL = "https://app.pellora.com/"
IDENTIFIER = "com.pellora.desktop"
MAIN_TITLE = "Pellora"
POPUP_TITLE = "Sign in"
FEED_HOST = "k7pq2vx9mzl4rt8w.public.blob.vercel-storage.com"

# Every host the program or a fixture page may reach. The pop-up close host is left out on purpose:
# it must never resolve.
FIXTURE_HOSTS = [
    APP_HOST, "pellora.com", "www.pellora.com",
    "accounts.google.com", "accounts.youtube.com", "appleid.apple.com",
    "www.google.com", "www.gstatic.com", "ssl.gstatic.com",
    "whop.com", "shop.whop.com", "checkout.stripe.com", "hooks.stripe.com",
    "qzkvmfbnxrtplwhcdyoe.supabase.co", "hbnrtyuqweopaslkdjfg.supabase.co",
    "app.quillary.com", "app.tendrel.com", "app.brisklane.com",
    "www.example.org", "example.net",
    FEED_HOST,
]

TEST_SECONDS = 60  # a whole test ends within this, whatever happens
DEFAULT_WAIT = 15.0


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls predicate until it returns something truthy; fails with `what` after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TestFailure("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def run_quiet(args, **kwargs):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=kwargs.pop("timeout", 20), **kwargs)


# ---------------------------------------------------------------------------------------------
# Certificates


def make_certificates(folder, hosts):
    """A test authority for this run and one leaf per host; returns (ca_pem, {host: (cert, key)})."""
    ca_key = os.path.join(folder, "ca.key")
    ca_pem = os.path.join(folder, "ca.pem")
    run_quiet(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
               "-nodes", "-keyout", ca_key, "-out", ca_pem, "-days", "2",
               "-subj", "/CN=Pellora end-to-end test authority",
               "-addext", "basicConstraints=critical,CA:TRUE",
               "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    leaf_key = os.path.join(folder, "leaf.key")
    leaf_csr = os.path.join(folder, "leaf.csr")
    run_quiet(["openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
               "-nodes", "-keyout", leaf_key, "-out", leaf_csr, "-subj", "/CN=e2e leaf"])
    leaves = {}
    for i, host in enumerate(hosts):
        ext = os.path.join(folder, "%s.ext" % host)
        with open(ext, "w") as f:
            f.write("subjectAltName=DNS:%s\nbasicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
                    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n" % host)
        pem = os.path.join(folder, "%s.pem" % host)
        run_quiet(["openssl", "x509", "-req", "-in", leaf_csr, "-CA", ca_pem, "-CAkey", ca_key,
                   "-set_serial", str(1000 + i), "-days", "2", "-extfile", ext, "-out", pem,
                   "-subj", "/CN=%s" % host])
        leaves[host] = (pem, leaf_key)
    return ca_pem, leaves


# ---------------------------------------------------------------------------------------------
# Fixture server


class Request:
    def __init__(self, port, method, host, target, headers, body):
        self.time = time.monotonic()
        self.port = port
        self.method = method
        self.host = host  # from the Host header, without port
        self.target = target  # path and query as sent
        split = urllib.parse.urlsplit(target)
        self.path = split.path
        self.query = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        self.headers = headers
        self.body = body

    @property
    def beacon(self):
        """The kind of a fixture beacon ("loaded", "click", "open", ...), or None."""
        if self.path.startswith("/__e2e/") and not self.path.endswith(".js"):
            return self.path[len("/__e2e/"):]
        return None

    def as_json(self):
        return {"port": self.port, "method": self.method, "host": self.host,
                "target": self.target, "headers": self.headers}

    def __repr__(self):
        return "%s %s:%d%s" % (self.method, self.host, self.port, self.target)


class FixtureServer:
    """Serves tests/e2e/pages/<host>/ and records every request it receives.

    A test can add dynamic answers with route(host, path, fn); fn(request) returns
    (status, headers, body), the headers a dict or a list of (name, value) pairs. A path without a file gets a small generic page, so any fixture
    host can be navigated to.
    """

    def __init__(self, leaves, log_path):
        self.leaves = leaves
        self.requests = []
        self.cond = threading.Condition()
        self.routes = {}
        self.log = open(log_path, "a", buffering=1)
        self.servers = []
        self.handshakes = []  # (monotonic time, server name) of every TLS handshake begun

    # -- recording and waiting --
    def record(self, request):
        with self.cond:
            self.requests.append(request)
            self.cond.notify_all()
        self.log.write(json.dumps(request.as_json()) + "\n")

    def mark(self):
        with self.cond:
            return len(self.requests)

    def find(self, since=0, **match):
        with self.cond:
            return [r for r in self.requests[since:] if matches(r, match)]

    def wait_for(self, since=0, timeout=DEFAULT_WAIT, what=None, **match):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for r in self.requests[since:]:
                    if matches(r, match):
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TestFailure("timed out after %.1f s waiting for request %s" %
                                      (timeout, what or match))
                self.cond.wait(left)

    def route(self, host, path, fn):
        self.routes[(host, path)] = fn

    # -- answering --
    def answer(self, request):
        fn = self.routes.get((request.host, request.path))
        if fn:
            return fn(request)
        script = re.fullmatch(r"/__e2e/([a-z0-9-]+)\.js", request.path)
        if script and os.path.isfile(os.path.join(PAGES, script.group(1) + ".js")):
            with open(os.path.join(PAGES, script.group(1) + ".js"), "rb") as f:
                return 200, {"Content-Type": "text/javascript"}, f.read()
        if request.beacon:
            return 204, {}, b""
        if request.path == "/__e2e-redirect":
            return (int(request.query.get("code", "302")), {"Location": request.query["to"]}, b"")
        if request.host == FEED_HOST:
            return 404, {"Content-Type": "text/plain"}, b"no feed in this test\n"
        file = self.page_file(request.host, request.path)
        if file:
            ctype = "text/html; charset=utf-8"
            if file.endswith(".js"):
                ctype = "text/javascript"
            with open(file, "rb") as f:
                return 200, {"Content-Type": ctype}, f.read()
        if request.path == "/favicon.ico":
            return 404, {"Content-Type": "text/plain"}, b"none\n"
        return 200, {"Content-Type": "text/html; charset=utf-8"}, generic_page(request)

    @staticmethod
    def page_file(host, path):
        folder = os.path.join(PAGES, host)
        rel = path.lstrip("/")
        if ".." in rel.split("/"):
            return None
        for candidate in ([rel or "index.html"] + ([rel + ".html"] if rel else [])):
            full = os.path.join(folder, candidate)
            if os.path.isfile(full):
                return full
        return None

    def start(self):
        contexts = {}
        for host, (cert, key) in self.leaves.items():
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(cert, key)
            ctx.set_alpn_protocols(["http/1.1"])
            contexts[host] = ctx
        default = contexts[APP_HOST]

        def pick(sslsock, name, _ctx):
            with self.cond:
                self.handshakes.append((time.monotonic(), name))
            if name in contexts:
                sslsock.context = contexts[name]

        default.sni_callback = pick
        for port, tls in ((443, True), (8443, True), (80, False)):
            server = make_http_server(self, port, default if tls else None)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self.servers.append(server)


def matches(request, match):
    for key, want in match.items():
        if key == "q":  # subset of the query
            if any(request.query.get(k) != v for k, v in want.items()):
                return False
        elif key == "pred":
            if not want(request):
                return False
        elif getattr(request, key) != want:
            return False
    return True


def generic_page(request):
    title = "%s%s" % (request.host, request.path)
    return ("""<!doctype html>
<html><head><meta charset="utf-8"><title>%s</title>
<script src="/__e2e/e2e.js"></script>
<style>body{margin:0;font:16px sans-serif} a{position:absolute;display:block;box-sizing:border-box;
width:220px;height:80px;border:2px solid #336;background:#eef}</style></head>
<body><p style="margin:120px 20px">Fixture page %s</p>
<a data-e2e="back" href="https://app.pellora.com/" style="left:20px;top:20px">back to the app</a>
<a data-e2e="probe" href="#probe" style="left:260px;top:20px">probe</a>
</body></html>
""" % (title, title)).encode()


def make_http_server(fixture, port, tls_context):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        timeout = 30

        def log_message(self, *args):
            pass

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            host = (self.headers.get("Host") or "").split(":")[0]
            request = Request(port, self.command, host.lower(), self.path,
                              {k: v for k, v in self.headers.items()}, body)
            fixture.record(request)
            try:
                status, headers, payload = fixture.answer(request)
            except Exception:  # a broken fixture answers 500 and the test sees it in the log
                traceback.print_exc()
                status, headers, payload = 500, {"Content-Type": "text/plain"}, b"fixture error\n"
            self.send_response(status)
            # A list of pairs may repeat a header (several Set-Cookie lines).
            headers = list(headers.items() if isinstance(headers, dict) else headers)
            if not any(k.lower() == "cache-control" for k, _ in headers):
                headers.append(("Cache-Control", "no-store"))
            for k, v in headers:
                self.send_header(k, v)
            # A route may announce more than it sends: the connection then ends after the payload,
            # as a transfer cut off by the network would.
            announced = next((v for k, v in headers if k.lower() == "content-length"), None)
            if announced is None:
                self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(payload)
            if announced is not None and int(announced) != len(payload):
                self.close_connection = True

        do_GET = do_POST = do_HEAD = do_PUT = do_OPTIONS = handle_any

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

        def finish_request(self, sock, address):
            # The TLS handshake runs on the request's own thread, never on the accept loop.
            if tls_context is not None:
                try:
                    sock = tls_context.wrap_socket(sock, server_side=True)
                except (ssl.SSLError, OSError):
                    return
            Handler(sock, address, self)

    return Server(("127.0.0.1", port), Handler)


# ---------------------------------------------------------------------------------------------
# X display helpers


class XWindow:
    def __init__(self, world, xid):
        self.world = world
        self.xid = xid

    def geometry(self):
        """(x, y, width, height) of the window on the screen."""
        out = self.world.x(["xwininfo", "-id", str(self.xid)])
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("w", "Width"), ("h", "Height")):
            m = re.search(r"%s:\s+(-?\d+)" % re.escape(label), out)
            values[key] = int(m.group(1))
        return values["x"], values["y"], values["w"], values["h"]

    def name(self):
        return self.world.x(["xdotool", "getwindowname", str(self.xid)]).strip()

    def prop(self, name):
        return self.world.x(["xprop", "-id", str(self.xid), name]).strip()

    def exists(self):
        """True while the window is mapped (viewable)."""
        try:
            out = self.world.x(["xwininfo", "-id", str(self.xid)])
        except subprocess.CalledProcessError:
            return False
        return "IsViewable" in out

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.world.x(["import", "-window", str(self.xid), path], timeout=30)
        return path

    def click_screen(self, sx, sy, button=1, modifiers=()):
        self.world.pointer_to(sx, sy)
        args = ["xdotool"]
        for m in modifiers:
            args += ["keydown", m]
        args += ["click", str(button)]
        for m in reversed(modifiers):
            args += ["keyup", m]
        self.world.x(args)

    def page_point(self, loaded, element):
        """Screen point at the centre of a fixture element, from the layout its page reported.

        The web view fills the window below the menu bar, so its offset is what the window has
        beyond the page's inner size (the window must not have been resized since `loaded`).
        """
        layout = json.loads(loaded.query["layout"])
        check(element in layout, "page %s has no element %r" % (loaded.query["href"], element))
        left, top, width, height = layout[element]
        wx, wy, ww, wh = self.geometry()
        ox = ww - int(loaded.query["w"])
        oy = wh - int(loaded.query["h"])
        return wx + ox + left + width // 2, wy + oy + top + height // 2

    def click(self, loaded, element, button=1, modifiers=()):
        sx, sy = self.page_point(loaded, element)
        self.click_screen(sx, sy, button, modifiers)

    def key(self, keys):
        """Sends keys with the pointer over the window: without a window manager the keyboard
        focus follows the pointer."""
        x, y, w, h = self.geometry()
        self.world.pointer_to(x + w // 2, y + h // 2)
        self.world.x(["xdotool", "key", "--clearmodifiers", keys])

    def move_resize(self, x, y, w, h):
        self.world.x(["xdotool", "windowmove", "--sync", str(self.xid), str(x), str(y)])
        self.world.x(["xdotool", "windowsize", "--sync", str(self.xid), str(w), str(h)])

    def request_close(self):
        """Asks the window to close as the title bar's close button would (WM_DELETE_WINDOW)."""
        send_delete_window(self.world.display, self.xid)


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_delete_window(display, xid):
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise TestFailure("cannot open display %s" % display)
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = xid
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, xid, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


# ---------------------------------------------------------------------------------------------
# The program under test


class Program:
    def __init__(self, world, path, env, name):
        self.world = world
        self.path = path
        self.name = name
        self.stderr_lines = []
        self.cond = threading.Condition()
        log = os.path.join(world.out, "%s.stderr.log" % name)
        self.log = open(log, "w", buffering=1)
        self.proc = subprocess.Popen(["stdbuf", "-oL", "-eL", path], cwd=world.home, env=env,
                                     stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.PIPE, start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stderr:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.log.write(line + "\n")
            with self.cond:
                self.stderr_lines.append(line)
                self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def wait_stderr(self, pattern, timeout=DEFAULT_WAIT):
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for line in self.stderr_lines:
                    if regex.search(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TestFailure("timed out waiting for a stderr line matching %r" % pattern)
                self.cond.wait(min(left, 0.2))

    def wait_exit(self, timeout=DEFAULT_WAIT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("%s did not exit within %.0f s" % (self.name, timeout))

    def windows(self, title=None):
        """Mapped top-level windows of this process, optionally with an exact title."""
        args = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid)]
        if title is not None:
            args += ["--name", "^%s$" % re.escape(title)]
        result = subprocess.run(args, env=self.world.x_env(), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=10)
        ids = [int(x) for x in result.stdout.split()]
        return [XWindow(self.world, i) for i in ids if XWindow(self.world, i).exists()]

    def wait_window(self, title=None, timeout=DEFAULT_WAIT):
        def found():
            if self.proc.poll() is not None:
                raise TestFailure("%s exited with status %s before showing a window titled %r"
                                  % (self.name, self.proc.returncode, title))
            w = self.windows(title)
            return w[0] if w else None
        return wait_until(found, timeout, "a window titled %r" % title, 0.1)

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(3)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                try:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.proc.wait(3)


# ---------------------------------------------------------------------------------------------
# The world a test runs in


class World:
    def __init__(self, args, run_dir):
        self.args = args
        self.run = run_dir
        self.out = args.out
        self.screenshots = args.screenshots
        self.programs = {"pellora": args.program}
        for item in args.edition or []:
            name, _, path = item.partition("=")
            self.programs[name] = path
        self.display = ":99"
        self.home = os.path.join(run_dir, "home")
        self.config_home = os.path.join(self.home, ".config")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.config_dir = os.path.join(self.config_home, IDENTIFIER)
        self.opened_file = os.path.join(run_dir, "opened.txt")
        self.started = []
        self.xvfb = None
        self.server = None

    # -- set-up inside the namespaces --
    def setup(self):
        os.makedirs(self.out, exist_ok=True)
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        # GLib's resolver asks getaddrinfo with AI_ADDRCONFIG, which finds no IPv4 address at all
        # while 127.0.0.1 is the only one; a documentation address beside it makes IPv4 count.
        subprocess.run(["ip", "addr", "add", "192.0.2.1/32", "dev", "lo"], check=True)
        hosts = os.path.join(self.run, "hosts")
        with open(hosts, "w") as f:
            f.write("127.0.0.1 localhost\n::1 localhost\n")
            for h in FIXTURE_HOSTS:
                f.write("127.0.0.1 %s\n" % h)
        subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], check=True)
        certs = os.path.join(self.run, "certs")
        os.makedirs(certs)
        ca_pem, leaves = make_certificates(certs, FIXTURE_HOSTS)
        bundle = os.path.join(self.run, "ca-certificates.crt")
        with open(bundle, "wb") as out:
            with open("/etc/ssl/certs/ca-certificates.crt", "rb") as f:
                out.write(f.read())
            with open(ca_pem, "rb") as f:
                out.write(b"\n" + f.read())
        subprocess.run(["mount", "--bind", bundle, "/etc/ssl/certs/ca-certificates.crt"],
                       check=True)
        self.ca_pem = ca_pem
        self.server = FixtureServer(leaves, os.path.join(self.out, "requests.log"))
        self.server.start()
        self.start_xvfb()
        self.make_home()
        self.start_session_bus()

    def start_xvfb(self):
        os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
        log = open(os.path.join(self.out, "xvfb.log"), "w")
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1920x1200x24",
                                      "-nolisten", "tcp", "-noreset"],
                                     stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists("/tmp/.X11-unix/X99") and subprocess.run(
            ["xdpyinfo"], env=self.x_env(), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0, 10, "Xvfb to accept clients", 0.05)

    def start_session_bus(self):
        """A session bus of the test's own, as a desktop session has: the program takes its name
        there (one running program per user), and a test may put services on it."""
        log = open(os.path.join(self.out, "session-bus.log"), "w")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=unix:path=%s" % os.path.join(self.run, "bus"),
                                     "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL)
        self.bus_address = self.bus.stdout.readline().decode().strip()
        check(self.bus_address, "the session bus did not start")

    def start_notification_service(self):
        """A stand-in for the desktop's notification service on the test's session bus; returns
        the file where it records each notification it is asked to show."""
        record = os.path.join(self.run, "notifications.jsonl")
        env = dict(self.x_env(), DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        self.notifications = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "..", "fixtures", "notification_service.py"),
             record], env=env, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        check(self.notifications.stdout.readline().strip() == b"ready",
              "the notification service did not start")
        return record

    def make_home(self):
        for d in (self.config_home, self.data_home, os.path.join(self.home, ".cache"),
                  os.path.join(self.data_home, "applications")):
            os.makedirs(d, exist_ok=True)
        self.runtime_dir = os.path.join(self.run, "runtime")
        os.makedirs(self.runtime_dir, mode=0o700)
        handler = os.path.join(self.run, "default-handler")
        with open(handler, "w") as f:
            f.write("#!/bin/sh\n# Stands in for the default browser and mail client.\n"
                    "printf '%%s\\n' \"$1\" >> '%s'\n" % self.opened_file)
        os.chmod(handler, 0o755)
        with open(os.path.join(self.data_home, "applications", "e2e-default-handler.desktop"),
                  "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=End-to-end default handler\n"
                    "Exec=%s %%u\nNoDisplay=true\nMimeType=x-scheme-handler/https;"
                    "x-scheme-handler/http;x-scheme-handler/mailto;text/csv;inode/directory;\n"
                    % handler)
        with open(os.path.join(self.config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for scheme in ("https", "http", "mailto"):
                f.write("x-scheme-handler/%s=e2e-default-handler.desktop\n" % scheme)
            # Also the user's spreadsheet program and file manager, for saved downloads.
            for kind in ("text/csv", "inode/directory"):
                f.write("%s=e2e-default-handler.desktop\n" % kind)

    # -- environment --
    def x_env(self):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display,
                "HOME": self.home}

    def program_env(self, extra=None):
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "USER": "root",
            "LANG": "C.UTF-8",
            "DISPLAY": self.display,
            "GDK_BACKEND": "x11",
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "NO_AT_BRIDGE": "1",
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
        }
        env.update(extra or {})
        return env

    def x(self, args, timeout=10):
        return subprocess.run(args, env=self.x_env(), check=True, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout).stdout.decode()

    def pointer_to(self, x, y):
        # "mousemove --sync" waits for motion, which never comes when the pointer is there already.
        here = self.x(["xdotool", "getmouselocation", "--shell"])
        at = dict(line.split("=", 1) for line in here.split())
        if (int(at["X"]), int(at["Y"])) != (x, y):
            self.x(["xdotool", "mousemove", "--sync", str(x), str(y)])

    # -- the program --
    def start(self, program="pellora", env=None):
        path = self.programs.get(program)
        check(path and os.path.exists(path), "program %s is not built (%s)" % (program, path))
        p = Program(self, path, self.program_env(env), "%s-%d" % (program, len(self.started)))
        self.started.append(p)
        return p

    def mark_first_run_done(self):
        """Makes the next start a later start, as if the user had run the program before."""
        os.makedirs(self.config_dir, exist_ok=True)
        with open(os.path.join(self.config_dir, ".first-run-done"), "w") as f:
            f.write("1")

    # -- observations --
    def opened(self):
        """Addresses the fake default handler received, in order."""
        try:
            with open(self.opened_file) as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def wait_opened(self, address, timeout=DEFAULT_WAIT):
        return wait_until(lambda: address in self.opened(), timeout,
                          "the default handler to receive %s (got %s)" % (address, self.opened()))

    def wait_loaded(self, since=0, timeout=DEFAULT_WAIT, href=None, host=None, pred=None):
        """The 'loaded' beacon of a fixture document, with its href, size and layout."""
        def ok(r):
            return ((href is None or r.query.get("href") == href) and
                    (pred is None or pred(r)))
        match = {"beacon": "loaded", "pred": ok}
        if host:
            match["host"] = host
        return self.server.wait_for(since=since, timeout=timeout,
                                    what="a document %s to load" % (href or host or ""), **match)

    def settle(self, seconds=1.5):
        """A short bounded pause before a negative check ("nothing opened"), after a barrier
        has already shown that the page handled the action."""
        time.sleep(seconds)

    def screenshot(self, window, name):
        return window.screenshot(os.path.join(self.screenshots, name))

    def screenshot_painted(self, window, name, timeout=10):
        """A screenshot taken once the page is on screen: a document reports its load before the
        web view has painted it, and until then the area below the menu bar is one flat colour."""
        _, _, width, height = window.geometry()

        def painted():
            shot = self.screenshot(window, name)
            colours = self.x(["convert", shot, "-crop", "%dx%d+0+40" % (width, height - 40),
                              "+repage", "-format", "%k", "info:"], timeout=30)
            return int(colours) > 2 and shot
        return wait_until(painted, timeout, "the page to be painted for %s" % name, 0.3)

    def start_window_manager(self):
        """A real window manager for the cases that need one (leaving full screen is the window
        manager's work); the other cases run without, so windows land exactly where asked."""
        log = open(os.path.join(self.out, "window-manager.log"), "w")
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.x_env(), stdout=log, stderr=log,
            stdin=subprocess.DEVNULL)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK" in self.x(["xprop", "-root"]), 10,
                   "the window manager to take the screen", 0.1)

    def teardown(self):
        for p in self.started:
            p.stop()
        if getattr(self, "window_manager", None):
            self.window_manager.terminate()
        if getattr(self, "notifications", None):
            self.notifications.terminate()
        if getattr(self, "bus", None):
            self.bus.terminate()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(3)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()


# ---------------------------------------------------------------------------------------------
# Entry


def load_case(spec):
    module_name, _, func = spec.partition(":")
    sys.path.insert(0, HERE)
    # Cases import this runner as "harness"; they must share its classes, not load a copy.
    sys.modules.setdefault("harness", sys.modules[__name__])
    module = importlib.import_module(module_name)
    return getattr(module, func)


def mount_private_tmp(keep):
    """A private /tmp keeps the X server's sockets and lock files to this test. Folders the test
    needs that live under the real /tmp (a checkout or build folder there, as a CI clone may be)
    are bound back into the private one at the same paths."""
    tops = sorted({p.split("/")[2] for p in keep if p.startswith("/tmp/")})
    host_tmp = "/run/pellora-e2e-host-tmp"
    if tops:
        os.makedirs(host_tmp, exist_ok=True)
        subprocess.run(["mount", "--bind", "/tmp", host_tmp], check=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "e2e-tmp", "/tmp"], check=True)
    for top in tops:
        source, target = os.path.join(host_tmp, top), os.path.join("/tmp", top)
        if os.path.isdir(source):
            os.makedirs(target, exist_ok=True)
        else:
            open(target, "w").close()
        subprocess.run(["mount", "--bind", source, target], check=True)


def run_inside(args):
    args.out = os.path.join(os.path.abspath(args.out), args.case.replace(":", "."))
    args.screenshots = os.path.abspath(args.screenshots)
    keep = [HERE, os.getcwd(), args.program, args.out, args.screenshots]
    keep += [e.partition("=")[2] for e in args.edition or []]
    mount_private_tmp(keep)
    run_dir = tempfile.mkdtemp(prefix="e2e-run-", dir="/tmp")
    shutil.rmtree(args.out, ignore_errors=True)
    world = World(args, run_dir)

    def on_alarm(*_):
        raise TestFailure("the test ran longer than %d s" % TEST_SECONDS)

    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(TEST_SECONDS)
    status = 0
    try:
        case = load_case(args.case)
        world.setup()
        case(world)
        print("PASS %s" % args.case)
    except Exception as e:  # report every failure with what the test saw
        status = 1
        signal.alarm(0)
        print("FAIL %s: %s" % (args.case, e))
        if not isinstance(e, TestFailure):
            traceback.print_exc()
        report_failure(world)
    finally:
        signal.alarm(0)
        world.teardown()
    return status


def report_failure(world):
    try:
        if world.xvfb and world.xvfb.poll() is None:
            path = os.path.join(world.out, "failure-screen.png")
            world.x(["import", "-window", "root", path], timeout=20)
            print("screen at failure: %s" % path)
    except Exception:
        pass
    for p in world.started:
        print("--- stderr of %s (last 30 lines) ---" % p.name)
        for line in p.stderr_lines[-30:]:
            print("  " + line)
    if world.server:
        print("--- last 40 requests ---")
        for r in world.server.requests[-40:]:
            print("  %r" % r)
    print("--- default handler received: %s" % world.opened())
    print("--- outputs in %s" % world.out)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the program under test")
    parser.add_argument("--edition", action="append",
                        help="NAME=PATH of a fixture-edition program, e.g. no-main=build/...")
    parser.add_argument("--out", default="e2e-output", help="folder for logs of each test")
    parser.add_argument("--screenshots", default="e2e-screenshots")
    parser.add_argument("case", help="module:function under tests/e2e, e.g. cases.links:mailto")
    args = parser.parse_args()

    if os.environ.get("PELLORA_E2E_INSIDE") != "1":
        if os.geteuid() != 0:
            print("the end-to-end tests need root (private network and mount namespaces)")
            return 2
        env = dict(os.environ, PELLORA_E2E_INSIDE="1")
        cmd = ["unshare", "--mount", "--net", "--pid", "--fork", "--mount-proc", "--kill-child",
               sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
        return subprocess.call(cmd, env=env)
    args.program = os.path.abspath(args.program)
    if args.edition:
        args.edition = ["%s=%s" % (n, os.path.abspath(p)) for n, _, p in
                        (e.partition("=") for e in args.edition)]
    return run_inside(args)


if __name__ == "__main__":
    sys.exit(main())
