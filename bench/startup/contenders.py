"""The programs the start-up benchmarks compare, and what every start needs around them: the cores
they run on, the busy loops of a loaded machine, the end of a start and the figures read from
/proc.

Contenders:
  - release: the release program;
  - bare: the least a GTK 3 + WebKitGTK program does to show one page, with the engine's default
    renderer;
  - bare-switch: the same program with the renderer switch the release program sets on a machine
    without a GPU (WEBKIT_DISABLE_DMABUF_RENDERER), so that a ratio against it shows the shell's
    own cost and not the switch's;
  - chromium: Debian's chromium in its application mode (--app), on a profile folder of its own;
  - any other name given with --variant NAME=PATH: another build of the release program, started
    as the release program is (for trying a change beside the program without it).
"""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
RENDERER_SWITCH = "WEBKIT_DISABLE_DMABUF_RENDERER"
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"


def parse_cores(text):
    """"0-3,6" -> {0, 1, 2, 3, 6}."""
    cores = set()
    for part in text.split(","):
        low, _, high = part.partition("-")
        cores.update(range(int(low), int(high or low) + 1))
    return cores


def chromium_argv(url, profile):
    argv = [CHROMIUM, "--app=" + url, "--user-data-dir=" + profile, "--no-first-run",
            "--no-default-browser-check", "--password-store=basic"]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")  # chromium refuses to start as root with its sandbox
    return argv


def contender_argv(name, programs, url, profile):
    """argv and extra environment of one start of a contender; `profile` is its own folder."""
    if name == "release":
        return [programs["pellora"]], {}
    if name == "bare":
        return [programs["bare"], url, "--stay"], {}
    if name == "bare-switch":
        return [programs["bare"], url, "--stay"], {RENDERER_SWITCH: "1"}
    if name == "chromium":
        return chromium_argv(url, os.path.join(profile, "chromium")), {}
    if name in programs:  # another build of the release program, given with --variant
        return [programs[name]], {}
    raise ValueError(name)


def trust_authority_for_chromium(home, ca_pem):
    """Chromium takes its trust anchors from the user's NSS database, not the system bundle."""
    db = os.path.join(home, ".pki", "nssdb")
    os.makedirs(db, exist_ok=True)
    subprocess.run(["certutil", "-d", "sql:" + db, "-N", "--empty-password"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["certutil", "-d", "sql:" + db, "-A", "-n", "bench authority", "-t", "C,,",
                    "-i", ca_pem], check=True)


def profile_env(profile):
    """A profile folder of its own for the engine's and the shell's data: a fresh folder is a
    cold start, the same folder again a warm one."""
    env = {}
    for var, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                     ("XDG_CACHE_HOME", "cache")):
        env[var] = os.path.join(profile, sub)
        os.makedirs(env[var], exist_ok=True)
    return env


def mark_first_run_done(profile, identifier):
    """The shell's own record that it ran before: without it a fresh profile shows the launch
    page instead of the application."""
    folder = os.path.join(profile, "config", identifier)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".first-run-done"), "w") as f:
        f.write("1")


def spawn(argv, env, cwd, log, cores):
    def on_cores():
        if cores:
            os.sched_setaffinity(0, cores)
    return subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=log, start_new_session=True, preexec_fn=on_cores)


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


def stop(proc, gentle):
    """Ends a start: with `gentle`, SIGTERM first and a few seconds to write its caches and
    profile as a quit would (the warm start after it reads them), then the whole process group."""
    if gentle:
        try:
            proc.terminate()
            proc.wait(5)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait(10)
    deadline = time.monotonic() + 10
    while group_alive(proc.pid):
        if time.monotonic() > deadline:
            raise RuntimeError("the processes of %d did not end" % proc.pid)
        time.sleep(0.02)


def cpu_ms(pid):
    """User and system CPU time of a process, all its threads, in milliseconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def group_processes(pgid):
    """(pid, name) of every live process of a process group: the program and the engine's web and
    network processes that it started, which inherit its group."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                head, _, rest = f.read().rpartition(")")
        except OSError:
            continue
        if int(rest.split()[2]) == pgid:
            found.append((int(entry), head.partition("(")[2]))
    return found


def memory_kb(pid):
    """PSS and anonymous memory of a process (smaps_rollup), in kB."""
    values = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Pss", "Anonymous", "Rss"):
                values[key] = int(rest.split()[0])
    return values


def largest_anonymous_mapping_kb(pid):
    """The resident memory of the process's largest mapping of no file and no name (smaps), in kB:
    a thread's memory arena, where a store that one piece of work built and kept shows whole. (A
    library's copied-on-write pages and the main heap are left out.)"""
    largest = 0
    unnamed = False
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5 and ":" not in fields[0]:
                unnamed = len(fields) == 5  # address, rights, offset, device, inode: no path
            elif unnamed and fields[0] == "Anonymous:":
                largest = max(largest, int(fields[1]))
    return largest


class BusyLoops:
    """A fixed number of busy loops pinned to the measured cores, as a user's machine runs other
    programs beside the one starting."""

    def __init__(self, count, cores):
        self.count = count
        self.cores = cores
        self.procs = []

    def __enter__(self):
        for _ in range(self.count):
            self.procs.append(spawn(["python3", "-c", "while True: pass"], {"PATH": "/usr/bin:/bin"},
                                    "/", subprocess.DEVNULL, self.cores))
        time.sleep(0.2 if self.count else 0)
        return self

    def __exit__(self, *_):
        for p in self.procs:
            p.kill()
            p.wait()
        self.procs = []


def summary(values):
    return min(values), statistics.median(values), max(values)


def print_table(title, rows):
    """rows: (label, values, is_ratio)."""
    print("\n" + title)
    print("%-34s %9s %9s %9s" % ("", "min", "median", "max"))
    for label, values, is_ratio in rows:
        if not values:
            continue
        low, mid, high = summary(values)
        fmt = "%-34s %9.3f %9.3f %9.3f" if is_ratio else "%-34s %9.1f %9.1f %9.1f"
        print(fmt % (label, low, mid, high))


def rotated(names, i):
    """The i-th rotation of the contenders' order, so none always follows another."""
    k = i % len(names)
    return names[k:] + names[:k]


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run_in_harness(case, args, program, bare, out, **case_env):
    """Runs the bench case `case` ("module:function" of this folder) through the end-to-end
    harness, with the release program, the bare one and the --variant builds as its editions, and
    the options every bench shares (cores, modes, contenders, busy loops) in its environment.
    Returns the harness's exit status."""
    env = dict(os.environ, PYTHONPATH=HERE, PELLORA_BENCH_CORES=args.cores,
               PELLORA_BENCH_MODES=args.modes, PELLORA_BENCH_CONTENDERS=args.contenders,
               **case_env)
    if args.busy is not None:
        env["PELLORA_BENCH_BUSY"] = str(args.busy)
    editions = ["--edition", "bare=" + bare]
    for variant in args.variant:
        editions += ["--edition", variant]
    return subprocess.call(
        [sys.executable, os.path.join(SOURCE, "tests", "e2e", "harness.py"), "--program", program]
        + editions + ["--out", out, "--screenshots", out, case], env=env)
