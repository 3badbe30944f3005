"""Self-update at the exit: a release downloaded while the program runs is installed when the
user quits, and only then.

The program is the release program with the test editions' update signing key ("remote-bridge"),
so the fixture feed can offer a release signed with tests/fixtures/editions/local-bridge-update.key.
The installer is a small shell script that records how it was started, so the test sees the
arguments, the path it ran from and what that path names: the program starts it from an anonymous
memory file, which the script's interpreter reads through /dev/fd, so nothing is written to disk.
"""

import base64
import json
import os
import re
import shutil
import signal
import subprocess
import time

from harness import FEED_HOST, HERE, MAIN_TITLE, check, wait_until
from cases.common import start_app

PROGRAM = "remote-bridge"
# The bridge test edition: the same update key, and a local page in the main window.
LOCAL_PROGRAM = "local-bridge"
API_HOST = "app.pellora.com"
UPDATE_KEY = os.path.join(HERE, "..", "fixtures", "editions", "local-bridge-update.key")
FEED_PATH = "/orvane-desktop/latest.json"
CURRENT_VERSION = "1.0.1"
NEW_VERSION = "1.2.0"


def signed(path, version):
    # The trusted comment tools/make-feed writes: the program installs only the release it names.
    comment = "version:%s platform:linux-x86_64-bin,linux-x86_64 file:%s" % (
        version, os.path.basename(path))
    subprocess.run(["minisign", "-S", "-s", UPDATE_KEY, "-m", path, "-x", path + ".minisig",
                    "-t", comment],
                   check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


def serve_release(w, version, installer):
    """The feed announces `version`, whose installer is the file `installer`, signed for real."""
    with open(installer, "rb") as f:
        payload = f.read()
    path = "/orvane-desktop/pellora-%s.bin" % version
    feed = json.dumps({"version": version, "notes": "update test",
                       "pub_date": "2026-12-01T00:00:00Z",
                       "url": "https://%s%s" % (FEED_HOST, path),
                       "signature": signed(installer, version)}).encode()
    w.server.route(FEED_HOST, FEED_PATH,
                   lambda r: (200, {"Content-Type": "application/json"}, feed))
    w.server.route(FEED_HOST, path,
                   lambda r: (200, {"Content-Type": "application/octet-stream"}, payload))
    return path


def recording_installer(w, record):
    """An installer that appends one block per run to `record`: its arguments, the path it was
    started from, what that path links to, and the last line of itself read through that path."""
    folder = os.path.join(w.run, "release")
    os.makedirs(folder, exist_ok=True)
    installer = os.path.join(folder, "installer.sh")
    with open(installer, "w") as f:
        f.write("#!/bin/sh\n"
                "{\n"
                "  printf 'run\\n'\n"
                "  for a in \"$@\"; do printf 'arg=%%s\\n' \"$a\"; done\n"
                "  printf 'self=%%s\\n' \"$0\"\n"
                "  printf 'link=%%s\\n' \"$(readlink \"$0\")\"\n"
                "  printf 'last=%%s\\n' \"$(tail -n 1 \"$0\")\"\n"
                "  printf 'end\\n'\n"
                "} >> '%s'\n"
                "exit 0\n"
                "# the installer's last line\n" % record)
    return installer


def runs_in(record):
    """The completed runs in the record, each as a dict of lists."""
    try:
        with open(record) as f:
            text = f.read()
    except FileNotFoundError:
        return []
    runs = []
    for block in re.findall(r"^run\n(.*?)^end\n", text, re.S | re.M):
        run = {"arg": [], "self": [], "link": [], "last": []}
        for line in block.splitlines():
            key, _, value = line.partition("=")
            if key in run:
                run[key].append(value)
        runs.append(run)
    return runs


def stderr_now(p):
    with p.cond:
        return list(p.stderr_lines)


def quit_with_ctrl_q(p, main):
    main.key("ctrl+q")
    return p.wait_exit(timeout=20)


def installs_downloaded_update_on_quit(w):
    record = os.path.join(w.run, "installer-runs.txt")
    path = serve_release(w, NEW_VERSION, recording_installer(w, record))
    p, main, loaded = start_app(w, PROGRAM)
    p.wait_stderr(r"^qel-update: %s downloaded, installs on quit$" % re.escape(NEW_VERSION),
                  timeout=30)
    # Downloading is not installing: nothing has run while the program is up.
    w.settle(1.0)
    check(runs_in(record) == [], "the installer ran before the exit: %s" % runs_in(record))

    status = quit_with_ctrl_q(p, main)
    check(status == 0, "the program exited with status %s" % status)
    p.wait_stderr(r"^qel-update: %s installed$" % re.escape(NEW_VERSION), timeout=10)
    # The installer is detached from the program; it finishes on its own.
    wait_until(lambda: runs_in(record), 15, "the installer to run", 0.1)
    w.settle(1.0)

    lines = [l for l in stderr_now(p) if l.startswith("qel-update:")]
    check(lines == ["qel-update: %s downloaded, installs on quit" % NEW_VERSION,
                    "qel-update: %s installed" % NEW_VERSION],
          "the program's update lines were %s" % lines)

    shutil.copy(record, os.path.join(w.out, "installer-runs.txt"))  # kept for reading
    runs = runs_in(record)
    check(len(runs) == 1, "the installer ran %d times: %s" % (len(runs), runs))
    run = runs[0]
    check(run["arg"] == ["--passive"], "the installer was given %s" % run["arg"])
    # It ran from the program's memory file, never from a file on disk, and could read itself
    # through its descriptor as a self-extracting installer does.
    check(len(run["self"]) == 1 and re.fullmatch(r"/dev/fd/\d+", run["self"][0]),
          "the installer ran from %s, not from its descriptor" % run["self"])
    check(len(run["link"]) == 1 and run["link"][0].startswith("/memfd:pellora-installer"),
          "the installer's descriptor named %s, not the memory file" % run["link"])
    check(run["last"] == ["# the installer's last line"],
          "the installer could not read itself: %s" % run["last"])
    # Exactly the announced installer was fetched, once.
    check(len(w.server.find(host=FEED_HOST, path=path)) == 1,
          "the installer was not downloaded exactly once")


def session_end_signals_save_the_place_and_install_the_waiting_update(w):
    """At logout the session manager sends SIGTERM (a closed terminal SIGHUP, Ctrl+C SIGINT): each
    runs the exit sequence Quit runs. The installer, which takes a moment, is then signalled as
    the ending session's processes are, and still finishes."""
    record = os.path.join(w.run, "installer-runs.txt")
    installer = os.path.join(w.run, "slow-installer.sh")
    with open(installer, "w") as f:
        f.write("#!/bin/sh\nsleep 2\nprintf 'run\\nend\\n' >> '%s'\nexit 0\n" % record)
    serve_release(w, NEW_VERSION, installer)
    state_file = os.path.join(w.config_dir, ".window-state.json")
    places = {signal.SIGTERM: (100, 80), signal.SIGHUP: (260, 140), signal.SIGINT: (40, 200)}
    w.mark_first_run_done()
    for number, (x, y) in places.items():
        name = signal.Signals(number).name
        p = w.start(PROGRAM)
        main = p.wait_window(MAIN_TITLE, timeout=30)
        p.wait_stderr(r"^qel-update: %s downloaded, installs on quit$" % re.escape(NEW_VERSION),
                      timeout=30)
        main.move_resize(x, y, 1200, 760)
        check(main.geometry() == (x, y, 1200, 760),
              "the harness could not place the window: %s" % (main.geometry(),))
        w.settle(0.5)  # the window reports its new place
        before = len(runs_in(record))
        os.kill(p.proc.pid, number)
        status = p.wait_exit(timeout=20)
        check(status == 0, "%s: the program ended with status %s" % (name, status))
        p.wait_stderr(r"^qel-update: %s installed$" % re.escape(NEW_VERSION), timeout=10)
        # What the ending session does to the rest of the program's session and process group.
        for signal_number in (signal.SIGHUP, signal.SIGTERM):
            try:
                os.killpg(p.proc.pid, signal_number)
            except ProcessLookupError:
                pass
        wait_until(lambda: len(runs_in(record)) == before + 1, 15,
                   "%s: the installer to finish" % name, 0.1)
        with open(state_file) as f:
            saved = json.load(f)["main"]
        check((saved["x"], saved["y"], saved["width"]) == (x, y, 1200),
              "%s: the window's place was not saved: %s" % (name, saved))


def quit_with_no_update_installs_nothing(w):
    # The feed announces the running version: there is nothing to download or install.
    record = os.path.join(w.run, "installer-runs.txt")
    path = serve_release(w, CURRENT_VERSION, recording_installer(w, record))
    mark = w.server.mark()
    p, main, loaded = start_app(w, PROGRAM)
    w.server.wait_for(since=mark, host=FEED_HOST, path=FEED_PATH, timeout=30,
                      what="the update feed")
    w.settle(1.0)
    status = quit_with_ctrl_q(p, main)
    check(status == 0, "the program exited with status %s" % status)
    w.settle(1.0)
    lines = [l for l in stderr_now(p) if l.startswith("qel-update:")]
    check(lines == [], "the program wrote update lines: %s" % lines)
    check(w.server.find(since=mark, host=FEED_HOST, path=path) == [],
          "the installer of the running version was downloaded")
    check(runs_in(record) == [], "an installer ran: %s" % runs_in(record))


def quit_during_a_download_ends_cleanly(w):
    """Quit while the update thread waits inside a transfer and a local page's HTTP-facility
    request waits for its answer: the program ends with status 0 and no crash, every time. The
    program is the bridge test edition, whose local page calls the HTTP facility as it loads."""
    folder = os.path.join(w.run, "release")
    os.makedirs(folder, exist_ok=True)
    installer = os.path.join(folder, "installer.sh")
    with open(installer, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    path = serve_release(w, NEW_VERSION, installer)
    slow = w.server.routes[(FEED_HOST, path)]

    def stalled(request):
        time.sleep(20)
        return slow(request)
    w.server.route(FEED_HOST, path, stalled)

    def stalled_api(request):
        time.sleep(20)
        return 200, {"Content-Type": "text/plain"}, b"late\n"
    w.server.route(API_HOST, "/bridge-api", stalled_api)
    w.mark_first_run_done()
    for attempt in range(20):
        mark = w.server.mark()
        p = w.start(LOCAL_PROGRAM)
        main = p.wait_window("Pellora", timeout=30)
        w.server.wait_for(since=mark, host=FEED_HOST, path=path, timeout=30,
                          what="the installer download to start (attempt %d)" % attempt)
        w.server.wait_for(since=mark, host=API_HOST, path="/bridge-api", timeout=30,
                          what="the page's HTTP-facility request to start (attempt %d)" % attempt)
        main.key("ctrl+q")
        status = p.wait_exit(timeout=15)
        check(status == 0, "attempt %d: the program ended with status %s" % (attempt, status))
        check(not any("installed" in line for line in p.stderr_lines),
              "attempt %d: an installer ran before it was downloaded" % attempt)
