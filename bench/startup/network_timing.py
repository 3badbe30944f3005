"""Start-up on a real network, run as a case of the end-to-end harness (tests/e2e/harness.py).

Inside the harness's namespaces the app host, its back-end (Supabase) host and the update feed host
resolve to a delaying relay (shared bench folder, relay.py: 100 ms round trip by default) in front
of the fixture single-page application's host (appserver.mjs, HTTP/1.1 unless told otherwise); the
feed host's upstream is the harness's own fixture server. Each contender starts on a fresh profile
(cold) and again on the same profile (warm); the contenders take turns in a rotating order, on a
quiet machine and beside a fixed number of busy loops on the measured cores. A start is timed from
spawn to the application's own "rendered" beacon (its data is on screen and a frame is painted),
as the app host receives it, and also to that moment by the page's own clock (the beacon's time
stamp), which leaves out the beacon's own trip: an engine that sends it on a new connection pays
that connection's handshakes after the page is already on screen. The relay's and the app host's
logs give the connections, round trips and requests of every start, and whether the beacon came
on a connection of its own ("beacon+c").

Settings (environment, which the harness passes into its namespaces):
  PELLORA_NET_ROUNDS     rounds (each: every contender cold and warm, in each mode), default 10
  PELLORA_NET_TOOLS      the folder of relay.py and appserver.mjs
  PELLORA_NET_SITE       the built site (see README.md)
  PELLORA_NET_PROTO      h1 (default) or h2
  PELLORA_NET_DELAY      one-way delay in seconds, default 0.050
  PELLORA_BENCH_CORES    the cores every contender and busy loop runs on, default 0-3
  PELLORA_BENCH_BUSY     busy loops in the busy mode, default one per measured core
  PELLORA_BENCH_MODES    "quiet,busy" (default), or one of them
  PELLORA_BENCH_CONTENDERS  default "release,bare,bare-switch,chromium"
  PELLORA_BENCH_JSON     where to write every start
"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

import contenders as c
from harness import APP_HOST, APP_URL, FEED_HOST, IDENTIFIER, TestFailure, check, wait_until

API_HOST = "qzkvmfbnxrtplwhcdyoe.supabase.co"
RELAY = "127.0.0.2"
APP_SERVER = "127.0.0.3"
RENDER_TIMEOUT = 40.0
SETTLE = 1.0  # after "rendered", before the quit: the engine writes its cache entries


class JsonLog:
    """A JSON-lines log another process appends to, read incrementally."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.events = []

    def poll(self):
        try:
            with open(self.path) as f:
                f.seek(self.offset)
                chunk = f.read()
        except FileNotFoundError:
            return self.events
        end = chunk.rfind("\n") + 1
        self.offset += len(chunk[:end].encode())
        for line in chunk[:end].splitlines():
            if line.startswith("{"):
                self.events.append(json.loads(line))
        return self.events


def start_network(w, tools, site, proto, delay):
    out = w.out
    certs = os.path.join(w.run, "certs")
    app_log = os.path.join(out, "appserver.log")
    appserver = subprocess.Popen(
        ["node", os.path.join(tools, "appserver.mjs"), "--listen", APP_SERVER + ":443", "--site",
         site, "--certs", certs, "--key", os.path.join(certs, "leaf.key"), "--proto", proto],
        stdout=open(app_log, "w"), stderr=open(os.path.join(out, "appserver.stderr.log"), "w"),
        stdin=subprocess.DEVNULL)
    relay_log = os.path.join(out, "relay.log")
    relay = subprocess.Popen(
        ["python3", os.path.join(tools, "relay.py"), "--listen", RELAY + ":443", "--default",
         "127.0.0.1:443", "--route", "%s=%s:443" % (APP_HOST, APP_SERVER),
         "--route", "%s=%s:443" % (API_HOST, APP_SERVER), "--delay", str(delay),
         "--log", relay_log], stdout=subprocess.PIPE, stderr=open(os.path.join(out, "relay.stderr.log"), "w"),
        stdin=subprocess.DEVNULL)
    w.started_helpers = [appserver, relay]
    check(relay.stdout.readline().strip() == b"READY", "the relay did not start")
    app = JsonLog(app_log)
    wait_until(lambda: any(e.get("ev") == "listening" for e in app.poll()), 20,
               "the app host to listen")
    # The hosts the start reaches go through the relay; the rest stay on the fixture server.
    hosts = os.path.join(w.run, "hosts-network")
    with open("/etc/hosts") as f:
        lines = f.read().splitlines()
    with open(hosts, "w") as f:
        for line in lines:
            name = line.split()[-1] if line.split() else ""
            if name in (APP_HOST, API_HOST, FEED_HOST):
                line = "%s %s" % (RELAY, name)
            f.write(line + "\n")
    subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], check=True)
    return app, JsonLog(relay_log)


def one_start(w, name, profile, app, relay, cores, log):
    argv, extra = c.contender_argv(name, w.programs, APP_URL, profile)
    env = w.program_env(dict(c.profile_env(profile), **extra))
    since_app = len(app.poll())
    since_relay = len(relay.poll())
    spawned_ns = time.monotonic_ns()
    spawned_wall_ms = time.time() * 1000.0
    proc = c.spawn(argv, env, w.home, log, cores)
    try:
        def rendered():
            return next((e for e in app.poll()[since_app:] if e.get("ev") == "rendered"), None)
        beacon = wait_until(rendered, RENDER_TIMEOUT, "%s to render the application" % name, 0.01)
        time.sleep(SETTLE)
    finally:
        c.stop(proc, gentle=True)
    rendered_ns = int(beacon["t"])
    # Connections opened for this start, and their client flights before the beacon came in.
    time.sleep(0.3)
    opened = {e["id"]: e for e in relay.poll()[since_relay:] if e.get("ev") == "open"}
    wait_until(lambda: len([e for e in relay.poll()[since_relay:] if e.get("ev") == "close"
                            and e["id"] in opened]) == len(opened), 10,
               "the relay to close %s's connections" % name, 0.05)
    flights = 0
    for e in relay.poll()[since_relay:]:
        if e.get("ev") != "close" or e["id"] not in opened:
            continue
        last = None
        for at_ms, direction, _ in e["chunks"]:
            if at_ms * 1e6 > rendered_ns:
                break
            if direction in ("up", "down") and direction != last:
                flights += direction == "up"
                last = direction
    before = [e for e in opened.values() if e["accept_ns"] <= rendered_ns]
    requests = [e for e in app.poll()[since_app:] if e.get("ev") == "req" and int(e["t"]) <= rendered_ns]
    # The page's own clock at the moment it had its data on screen and a frame painted: what the
    # user sees, without the beacon's own trip to the app host (which may need a connection of its
    # own, and its handshakes, while the page's connections stay idle).
    painted_ms = json.loads(beacon["body"])["wall"] - spawned_wall_ms
    return {
        "ms": (rendered_ns - spawned_ns) / 1e6,
        "painted_ms": painted_ms,
        "beacon_on_new_connection": not any(r["conn"] == beacon["conn"] for r in requests),
        "connections": len(before),
        "connections_by_host": {h: sum(1 for e in before if e["sni"] == h)
                                for h in sorted({str(e["sni"]) for e in before})},
        "round_trips": flights,
        "requests": len(requests),
        "requests_by_host": {h: sum(1 for r in requests if r["host"] == h)
                             for h in sorted({r["host"] for r in requests})},
        "not_modified": sum(1 for r in requests if r["status"] == 304),
    }


def compare_network_start(w):
    rounds = int(os.environ.get("PELLORA_NET_ROUNDS", "10"))
    tools = os.environ["PELLORA_NET_TOOLS"]
    site = os.environ["PELLORA_NET_SITE"]
    proto = os.environ.get("PELLORA_NET_PROTO", "h1")
    delay = float(os.environ.get("PELLORA_NET_DELAY", "0.050"))
    cores = c.parse_cores(os.environ.get("PELLORA_BENCH_CORES", "0-3"))
    busy = int(os.environ.get("PELLORA_BENCH_BUSY", str(len(cores))))
    modes = os.environ.get("PELLORA_BENCH_MODES", "quiet,busy").split(",")
    names = os.environ.get("PELLORA_BENCH_CONTENDERS", "release,bare,bare-switch,chromium").split(",")
    check("bare" not in " ".join(names) or os.path.exists(w.programs.get("bare", "")),
          "the bare program is not built")
    signal.alarm(int(rounds * len(modes) * len(names) * 2 * 20 + 300))

    app, relay = start_network(w, tools, site, proto, delay)
    c.trust_authority_for_chromium(w.home, w.ca_pem)
    profiles = tempfile.mkdtemp(prefix="profiles-", dir=w.run)
    logs = {n: open(os.path.join(w.out, "%s.stderr.log" % n), "a") for n in names}
    # One start of each first, not counted: it fills the font cache and the page cache of the
    # programs' files, which every later start finds.
    for name in names:
        profile = os.path.join(profiles, "first-" + name)
        c.mark_first_run_done(profile, IDENTIFIER)
        one_start(w, name, profile, app, relay, cores, logs[name])

    runs = {m: {n: {"cold": [], "warm": []} for n in names} for m in modes}
    for i in range(rounds):
        for mode in modes:
            with c.BusyLoops(busy if mode == "busy" else 0, cores):
                for name in c.rotated(names, i):
                    profile = os.path.join(profiles, "%s-%s-%d" % (mode, name, i))
                    c.mark_first_run_done(profile, IDENTIFIER)
                    for kind in ("cold", "warm"):
                        runs[mode][name][kind].append(
                            one_start(w, name, profile, app, relay, cores, logs[name]))
                    shutil.rmtree(profile, ignore_errors=True)
            print("round %2d %-5s " % (i + 1, mode) + " | ".join(
                "%s %6.0f/%6.0f" % (n, runs[mode][n]["cold"][-1]["ms"], runs[mode][n]["warm"][-1]["ms"])
                for n in names), flush=True)
    report(runs, names, rounds, proto, delay, cores, busy)


def report(runs, names, rounds, proto, delay, cores, busy):
    print("\nreal network: %d rounds, %s, %.0f ms round trip, cores %s, busy mode %d loops, "
          "load average %s" % (rounds, proto, delay * 2000, ",".join(map(str, sorted(cores))),
                                busy, c.load_average()))
    print("spawn to the application's \"rendered\" beacon (cold: fresh profile, warm: second start)")
    for mode, by_name in runs.items():
        for kind in ("cold", "warm"):
            rows = [("%s (ms)" % n, [r["ms"] for r in by_name[n][kind]], False) for n in names]
            if "release" in names:
                for other in names:
                    if other != "release":
                        rows.append(("release / %s" % other,
                                     [a["ms"] / b["ms"] for a, b in
                                      zip(by_name["release"][kind], by_name[other][kind])], True))
            if "bare-switch" in names and "bare" in names:
                rows.append(("bare-switch / bare", [a["ms"] / b["ms"] for a, b in
                                                    zip(by_name["bare-switch"][kind], by_name["bare"][kind])], True))
            c.print_table("%s, %s start" % (mode, kind), rows)
            rows = [("%s (ms)" % n, [r["painted_ms"] for r in by_name[n][kind]], False)
                    for n in names]
            if "release" in names:
                for other in names:
                    if other != "release":
                        rows.append(("release / %s" % other,
                                     [a["painted_ms"] / b["painted_ms"] for a, b in
                                      zip(by_name["release"][kind], by_name[other][kind])], True))
            c.print_table("%s, %s start: spawn to the painted data by the page's own clock"
                          % (mode, kind), rows)
            print("%-34s %9s %9s %9s %9s" % ("per start (median)", "conns", "flights", "requests",
                                             "beacon+c"))
            for n in names:
                rs = by_name[n][kind]
                med = lambda key: c.summary([r[key] for r in rs])[1]
                print("%-34s %9.1f %9.1f %9.1f %6d/%-2d   e.g. %s %s" % (
                    n, med("connections"), med("round_trips"), med("requests"),
                    sum(1 for r in rs if r["beacon_on_new_connection"]), len(rs),
                    rs[-1]["connections_by_host"], rs[-1]["requests_by_host"]))
    out = os.environ.get("PELLORA_BENCH_JSON")
    if out:
        with open(out, "w") as f:
            json.dump({"rounds": rounds, "proto": proto, "delay": delay, "busy": busy,
                       "cores": sorted(cores), "load_average": c.load_average(), "runs": runs},
                      f, indent=1)
