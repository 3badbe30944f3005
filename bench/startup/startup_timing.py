"""Start-up timing, run as a case of the end-to-end harness (tests/e2e/harness.py), so both
programs meet the same world: fixture HTTPS app host, hosts file, certificate bundle, Xvfb and a
fresh HOME.

The release program and the bare engine program run alternately (the order flips every pair, so
neither always follows the other), each showing https://app.pellora.com/ from the fixture host.
Each start is timed from spawn to
  - map: the first top-level window mapped on the display (a MapNotify seen on the root window);
  - load: the fixture page's "loaded" beacon, which its own load event sends.
The pair's ratio (release / bare) is the figure to read: on a shared machine interleaved runs
share whatever else the machine is doing.

Settings come from the environment, which the harness passes into its namespaces:
PELLORA_STARTUP_RUNS (pairs, default 10) and PELLORA_STARTUP_JSON (where to write every run).
"""

import ctypes
import ctypes.util
import json
import os
import select
import signal
import statistics
import subprocess
import threading
import time

from harness import APP_URL, TestFailure, check, wait_until

LOAD_TIMEOUT = 30.0


class _XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", _XMapEvent), ("pad", ctypes.c_long * 24)]


class MapWatcher:
    """Records the monotonic time of every top-level map on the display. Without a window manager
    a top-level's MapNotify reaches the root window's SubstructureNotify listeners directly, so the
    time is the X server's map, not a poll's."""

    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self, display):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(display.encode())
        check(self.dpy, "cannot open display %s" % display)
        x11.XSelectInput(self.dpy, x11.XDefaultRootWindow(self.dpy),
                         self.SUBSTRUCTURE_NOTIFY_MASK)
        x11.XFlush(self.dpy)
        self.maps = []  # monotonic times of maps of windows that are not override-redirect
        self.cond = threading.Condition()
        self.stopping = False
        self.thread = threading.Thread(target=self._loop, daemon=True)
        self.thread.start()

    def _loop(self):
        # Waits on the connection's socket rather than in XNextEvent, so the watcher can stop and
        # close its connection before the X server goes (Xlib ends the process on a lost one).
        event = _XEvent()
        fd = self.x11.XConnectionNumber(self.dpy)
        while not self.stopping:
            if not self.x11.XPending(self.dpy):
                select.select([fd], [], [], 0.05)
                continue
            self.x11.XNextEvent(self.dpy, ctypes.byref(event))
            now = time.monotonic()
            if event.type == self.MAP_NOTIFY and not event.xmap.override_redirect:
                with self.cond:
                    self.maps.append(now)
                    self.cond.notify_all()

    def stop(self):
        self.stopping = True
        self.thread.join(5)
        self.x11.XCloseDisplay(self.dpy)

    def first_after(self, since, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                later = [t for t in self.maps if t >= since]
                if later:
                    return later[0]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TestFailure("no window was mapped within %.0f s" % timeout)
                self.cond.wait(left)


def start_once(w, watcher, name, argv):
    """One start of one program; returns (map_ms, load_ms) from spawn."""
    mark = w.server.mark()
    log = open(os.path.join(w.out, "%s.stderr.log" % name), "a")
    spawned = time.monotonic()
    proc = subprocess.Popen(argv, cwd=w.home, env=w.program_env(), stdin=subprocess.DEVNULL,
                            stdout=log, stderr=log, start_new_session=True)
    try:
        loaded = w.wait_loaded(since=mark, href=APP_URL, timeout=LOAD_TIMEOUT)
        check(loaded.query.get("top") == "1", "%s loaded the app page in a frame" % name)
        mapped = watcher.first_after(spawned, LOAD_TIMEOUT)
        return (mapped - spawned) * 1000.0, (loaded.time - spawned) * 1000.0
    finally:
        # The whole process group: the engine's web and network processes go with the program.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(10)
        wait_until(lambda: not group_alive(proc.pid), 10, "%s's processes to end" % name)
        log.close()


def group_alive(pgid):
    # The harness is the namespace's first process, so the engine's processes, orphaned by the
    # kill, become its children: reap them, or they linger as zombies of the group.
    try:
        while os.waitpid(-pgid, os.WNOHANG)[0] > 0:
            pass
    except ChildProcessError:
        pass
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def summary(values):
    return min(values), statistics.median(values), max(values)


def compare_start_up(w):
    pairs = int(os.environ.get("PELLORA_STARTUP_RUNS", "10"))
    # The harness's whole-test alarm is sized for a functional case; this case sets its own.
    signal.alarm(int(pairs * 2 * (LOAD_TIMEOUT + 15) + 120))
    release = w.programs["pellora"]
    bare = w.programs.get("bare")
    check(bare and os.path.exists(bare), "the bare program is not built (%s)" % bare)
    programs = {"release": [release], "bare": [bare, APP_URL, "--stay"]}

    w.mark_first_run_done()  # a later start: the release program opens the app page itself
    watcher = MapWatcher(w.display)
    try:
        runs = time_pairs(w, watcher, programs, pairs)
    finally:
        watcher.stop()
    report(runs, pairs)


def time_pairs(w, watcher, programs, pairs):
    # One start of each first, not counted: it fills the font cache and the engine's data folders
    # in the fresh HOME, which every later start finds made.
    for name in ("release", "bare"):
        start_once(w, watcher, name, programs[name])

    runs = {"release": [], "bare": []}
    for i in range(pairs):
        order = ("release", "bare") if i % 2 == 0 else ("bare", "release")
        for name in order:
            runs[name].append(start_once(w, watcher, name, programs[name]))
        print("pair %2d: release map %6.1f load %6.1f ms | bare map %6.1f load %6.1f ms" %
              (i + 1, *runs["release"][-1], *runs["bare"][-1]), flush=True)
    return runs


def report(runs, pairs):
    rows = [
        ("release map (ms)", [m for m, _ in runs["release"]]),
        ("bare map (ms)", [m for m, _ in runs["bare"]]),
        ("map ratio", [r[0] / b[0] for r, b in zip(runs["release"], runs["bare"])]),
        ("release load (ms)", [l for _, l in runs["release"]]),
        ("bare load (ms)", [l for _, l in runs["bare"]]),
        ("load ratio", [r[1] / b[1] for r, b in zip(runs["release"], runs["bare"])]),
    ]
    print("\n%d pairs, spawn to window map and to the app page's load event" % pairs)
    print("%-18s %9s %9s %9s" % ("", "min", "median", "max"))
    for label, values in rows:
        low, mid, high = summary(values)
        fmt = "%-18s %9.3f %9.3f %9.3f" if "ratio" in label else "%-18s %9.1f %9.1f %9.1f"
        print(fmt % (label, low, mid, high))
    out = os.environ.get("PELLORA_STARTUP_JSON")
    if out:
        with open(out, "w") as f:
            json.dump({"pairs": pairs, "runs": runs}, f, indent=1)
