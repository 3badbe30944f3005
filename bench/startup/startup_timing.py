"""Start-up on loopback, run as a case of the end-to-end harness (tests/e2e/harness.py), so every
contender meets the same world: fixture HTTPS app host, hosts file, certificate bundle, Xvfb and a
fresh HOME.

The release program, the bare engine program (default renderer and the renderer switch) and
chromium --app (contenders.py) take turns in a rotating order, each showing
https://app.pellora.com/ from the fixture host, on a quiet machine and beside a fixed number of
busy loops on the measured cores. Each start is timed from spawn to
  - map: the first top-level window mapped on the display (a MapNotify seen on the root window);
  - load: the fixture page's "loaded" beacon, which its own load event sends;
and measured in its first process (the UI process; chromium's browser process):
  - cpu: user and system CPU time when the beacon arrives, and per thread (named by the thread's
    name) for the programs other than chromium;
  - cpu_all: the CPU time then of every live process of the start's process group (the engine's
    web and network processes beside the first), per process name, and per thread of the engine's
    processes ("process/thread"), so that work the program makes them do shows where it is done;
  - pss, anon: proportional set size and anonymous memory 3 s after the beacon;
  - largest: the resident memory of the largest mapping of no file then (smaps).
Paired ratios (release / other, same round and mode) are the figures to read: on a shared machine
interleaved runs share whatever else the machine is doing.

Settings come from the environment, which the harness passes into its namespaces:
PELLORA_STARTUP_RUNS (rounds, default 10), PELLORA_STARTUP_JSON (where to write every run) and
PELLORA_BENCH_CORES, PELLORA_BENCH_BUSY, PELLORA_BENCH_MODES, PELLORA_BENCH_CONTENDERS as in
network_timing.py.
"""

import ctypes
import ctypes.util
import json
import os
import select
import shutil
import signal
import threading
import time

import contenders as c
from harness import APP_URL, TestFailure, check

LOAD_TIMEOUT = 30.0
MEMORY_AFTER = 3.0  # seconds after the load beacon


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


def thread_cpu_ms(pid):
    """CPU time of each live thread of a process by thread name (the scheduler's nanosecond
    count), summed over threads of one name. Threads that have ended are in the process's total
    only."""
    by_name = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return by_name  # the process has just ended
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ms = int(f.read().split()[0]) / 1e6
        except OSError:
            continue
        by_name[name] = by_name.get(name, 0.0) + ms
    return by_name


def start_once(w, watcher, name, cores, log, measure_memory):
    """One start of one contender on the shared profile (the engines' caches are warm)."""
    argv, extra = c.contender_argv(name, w.programs, APP_URL, w.home)
    mark = w.server.mark()
    spawned = time.monotonic()
    proc = c.spawn(argv, w.program_env(extra), w.home, log, cores)
    try:
        loaded = w.wait_loaded(since=mark, href=APP_URL, timeout=LOAD_TIMEOUT)
        cpu = c.cpu_ms(proc.pid)
        own = thread_cpu_ms(proc.pid)
        threads = dict(own) if name != "chromium" else {}
        processes = {}
        for pid, process in c.group_processes(proc.pid):
            by_thread = own if pid == proc.pid else thread_cpu_ms(pid)
            processes[process] = processes.get(process, 0.0) + sum(by_thread.values())
            if pid != proc.pid and name != "chromium":
                for thread, ms in by_thread.items():
                    key = process + "/" + thread
                    threads[key] = threads.get(key, 0.0) + ms
        check(loaded.query.get("top") == "1", "%s loaded the app page in a frame" % name)
        mapped = watcher.first_after(spawned, LOAD_TIMEOUT)
        memory = {}
        if measure_memory:
            time.sleep(max(0.0, loaded.time + MEMORY_AFTER - time.monotonic()))
            memory = c.memory_kb(proc.pid)
            memory["largest"] = c.largest_anonymous_mapping_kb(proc.pid)
            if os.environ.get("PELLORA_STARTUP_SMAPS") == "1":
                shutil.copy("/proc/%d/smaps" % proc.pid, os.path.join(w.out, name + ".smaps"))
        return {"map": (mapped - spawned) * 1000.0, "load": (loaded.time - spawned) * 1000.0,
                "cpu": cpu, "threads": threads, "processes": processes,
                "cpu_all": sum(processes.values()), "pss": memory.get("Pss"),
                "anon": memory.get("Anonymous"), "largest": memory.get("largest")}
    finally:
        c.stop(proc, gentle=False)


def compare_start_up(w):
    rounds = int(os.environ.get("PELLORA_STARTUP_RUNS", "10"))
    cores = c.parse_cores(os.environ.get("PELLORA_BENCH_CORES", "0-3"))
    busy = int(os.environ.get("PELLORA_BENCH_BUSY", str(len(cores))))
    modes = os.environ.get("PELLORA_BENCH_MODES", "quiet,busy").split(",")
    names = os.environ.get("PELLORA_BENCH_CONTENDERS", "release,bare,bare-switch,chromium").split(",")
    measure_memory = os.environ.get("PELLORA_STARTUP_MEMORY", "1") == "1"
    # The harness's whole-test alarm is sized for a functional case; this case sets its own.
    signal.alarm(int(rounds * len(modes) * len(names) * (LOAD_TIMEOUT / 3 + 10) + 300))
    check(os.path.exists(w.programs.get("bare", "")), "the bare program is not built")
    if "chromium" in names:
        c.trust_authority_for_chromium(w.home, w.ca_pem)
    w.mark_first_run_done()  # a later start: the release program opens the app page itself
    logs = {n: open(os.path.join(w.out, "%s.stderr.log" % n), "a") for n in names}
    watcher = MapWatcher(w.display)
    try:
        # One start of each first, not counted: it fills the font cache and the engines' data
        # folders in the fresh HOME, which every later start finds made.
        for name in names:
            start_once(w, watcher, name, cores, logs[name], False)
        runs = {m: {n: [] for n in names} for m in modes}
        for i in range(rounds):
            for mode in modes:
                with c.BusyLoops(busy if mode == "busy" else 0, cores):
                    for name in c.rotated(names, i):
                        runs[mode][name].append(
                            start_once(w, watcher, name, cores, logs[name], measure_memory))
                print("round %2d %-5s " % (i + 1, mode) + " | ".join(
                    "%s %5.0f/%5.0f" % (n, runs[mode][n][-1]["map"], runs[mode][n][-1]["load"])
                    for n in names), flush=True)
    finally:
        watcher.stop()
    report(runs, names, rounds, cores, busy)


def report(runs, names, rounds, cores, busy):
    print("\nloopback: %d rounds, cores %s, busy mode %d loops, load average %s" % (
        rounds, ",".join(map(str, sorted(cores))), busy, c.load_average()))
    print("spawn to window map and to the app page's load event; CPU of the first process at the "
          "load event; PSS, anonymous memory and the largest mapping of no file %.0f s after it"
          % MEMORY_AFTER)
    for mode, by_name in runs.items():
        for key, unit in (("map", "ms"), ("load", "ms"), ("cpu", "ms"), ("cpu_all", "ms"),
                          ("pss", "kB"), ("anon", "kB"), ("largest", "kB")):
            rows = [("%s %s (%s)" % (n, key, unit), [r[key] for r in by_name[n] if r[key]], False)
                    for n in names]
            for other in names:
                if other == "release" or "release" not in names:
                    continue
                pairs = [(a[key], b[key]) for a, b in zip(by_name["release"], by_name[other])
                         if a[key] and b[key]]
                rows.append(("%s release / %s" % (key, other), [a / b for a, b in pairs], True))
            c.print_table("%s: %s" % (mode, key), rows)
        for n in names:
            processes = sorted({p for r in by_name[n] for p in r["processes"]})
            if processes:
                c.print_table("%s: %s's processes, CPU to the load event (ms)" % (mode, n),
                              [(p, [r["processes"].get(p, 0.0) for r in by_name[n]], False)
                               for p in processes])
            threads = sorted({t for r in by_name[n] for t in r["threads"]})
            if threads:
                c.print_table("%s: %s's live threads, CPU to the load event (ms)" % (mode, n),
                              [(t, [r["threads"].get(t, 0.0) for r in by_name[n]], False)
                               for t in threads])
    out = os.environ.get("PELLORA_STARTUP_JSON")
    if out:
        with open(out, "w") as f:
            json.dump({"rounds": rounds, "cores": sorted(cores), "busy": busy,
                       "load_average": c.load_average(), "runs": runs}, f, indent=1)
