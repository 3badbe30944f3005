"""Linux packages end to end.

- The .deb is installed with dpkg into a private overlay of /usr and /var (the real system is not
  changed), and the program is started from the installed desktop entry's Exec line.
- The per-user installer's whole self-update cycle: installers of the bridge test edition at
  1.0.1 and 1.2.0 (tests/fixtures/editions/local-bridge.json and local-bridge-next.json, built by
  tests/e2e/CMakeLists.txt), a feed written by tools/make-feed and signed with the test editions'
  key, reached through QEL_UPDATE_FEED. The running version is what the bridge's version command
  answers on the edition's local page.
"""

import configparser
import json
import os
import re
import shutil
import subprocess

from harness import FEED_HOST, HERE, MAIN_TITLE, check
from cases.common import snapshot

SOURCE_TREE = os.path.realpath(os.path.join(HERE, "..", ".."))
MAKE_FEED = os.path.join(SOURCE_TREE, "tools", "make-feed")
UPDATE_KEY = os.path.join(SOURCE_TREE, "tests", "fixtures", "editions", "local-bridge-update.key")
APP_ID = "com.pellora.desktop"
PLATFORM_KEY = "linux-x86_64-bin"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
OLD, NEW = "1.0.1", "1.2.0"


def _artefact(w, *parts):
    path = os.path.join(os.path.dirname(w.programs["pellora"]), "packaging", *parts)
    check(os.path.exists(path), "%s is not built" % path)
    return path


def installer(w, version):
    return _artefact(w, "e2e", "pellora-%s-linux-x86_64.run" % version)


def run_installer(w, path, *args):
    return subprocess.run([path] + list(args), env=w.program_env(), cwd=w.home,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=40)


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path)
    return dict(parser["Desktop Entry"])


def entry_program(w, entry, name):
    """The program an entry's Exec line starts (it takes no field codes or arguments)."""
    words = entry["Exec"].split()
    check(len(words) == 1, "the Exec line %r carries arguments" % entry["Exec"])
    path = shutil.which(words[0], path=w.program_env()["PATH"])
    check(path, "the Exec line's %r is not a program on PATH" % words[0])
    w.programs[name] = path
    return name


def reported_version(w, since):
    r = w.server.wait_for(since=since, beacon="bridge-report", timeout=30,
                          what="the bridge report of the main window",
                          pred=lambda r: r.query.get("from") == "main")
    return json.loads(r.body.decode()).get("version")


def make_feed(*args):
    subprocess.run([MAKE_FEED, "--secret-key", UPDATE_KEY] + list(args), check=True,
                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)


def serve_feed(w, feed_path, version, release):
    """tools/make-feed signs `release` and writes the feed announcing it at `feed_path`. As in a
    release, the feed also holds the Windows installer's entry (written first, the Linux one
    merged in), so the program must pick its own platform key."""
    folder = os.path.join(w.run, "release")
    os.makedirs(folder, exist_ok=True)
    installer_path = "/channel/pellora-%s-linux-x86_64.run" % version
    feed_file = os.path.join(folder, "feed-%s.json" % version)
    windows = os.path.join(folder, "pellora-%s-setup.exe" % version)
    with open(windows, "wb") as f:
        # Not a program: make-feed reads the version from a .run header too, which this has.
        f.write(b"#!/bin/sh\nVERSION='%s'\n# not for this platform\n" % version.encode())
    make_feed("--installer", windows, "--version", version,
              "--url", "https://%s/channel/pellora-%s-setup.exe" % (FEED_HOST, version),
              "--notes", "packaging test", "--platform", "windows-x86_64-nsis",
              "--output", feed_file)
    make_feed("--installer", release, "--version", version,
              "--url", "https://%s%s" % (FEED_HOST, installer_path),
              "--platform", PLATFORM_KEY, "--merge", feed_file, "--output", feed_file)
    with open(feed_file, "rb") as f:
        feed = f.read()
    with open(release, "rb") as f:
        payload = f.read()
    w.server.route(FEED_HOST, feed_path,
                   lambda r: (200, {"Content-Type": "application/json"}, feed))
    w.server.route(FEED_HOST, installer_path,
                   lambda r: (200, {"Content-Type": "application/octet-stream"}, payload))
    return installer_path


def update_lines(p):
    with p.cond:
        return [l for l in p.stderr_lines if l.startswith("qel-update:")]


def _installed_folder(w):
    return os.path.realpath(os.path.join(w.home, ".local", "opt", "pellora"))


def install_per_user(w, version):
    result = run_installer(w, installer(w, version), "--passive")
    check(result.returncode == 0, "the %s installer exited with %s: %s" %
          (version, result.returncode, result.stderr.decode()))
    entry = desktop_entry(os.path.join(w.data_home, "applications", APP_ID + ".desktop"))
    return entry, result


def start_installed(w, entry, feed_path, name):
    """Starts the installed program from its desktop entry, with the feed of this test."""
    w.mark_first_run_done()
    mark = w.server.mark()
    p = w.start(entry_program(w, entry, name),
                {"QEL_UPDATE_FEED": "https://%s%s" % (FEED_HOST, feed_path)})
    main = p.wait_window(MAIN_TITLE, timeout=30)
    return p, main, reported_version(w, mark)


# ---------------------------------------------------------------------------------------------


def user_install_updates_itself_on_quit(w):
    entry, first = install_per_user(w, OLD)
    program = os.path.join(w.home, ".local", "opt", "pellora", "pellora")
    check(entry["Exec"] == program, "the desktop entry starts %r" % entry["Exec"])
    check(entry.get("StartupWMClass") == "Pellora" and entry.get("Icon") == APP_ID,
          "the desktop entry is %s" % entry)
    for size in ICON_SIZES:
        icon = os.path.join(w.data_home, "icons", "hicolor", "%dx%d" % (size, size), "apps",
                            APP_ID + ".png")
        check(os.path.isfile(icon), "no %d px icon at %s" % (size, icon))
    # --passive reports progress on standard error.
    check(b"installing Pellora 1.0.1" in first.stderr, "no progress: %r" % first.stderr)

    # A configuration folder as a user has it, with a file of the user's own.
    w.mark_first_run_done()
    notes = os.path.join(w.config_dir, "notes.txt")
    with open(notes, "w") as f:
        f.write("the user's own file\n")

    feed_path = "/channel/linux-stable.json"
    installer_path = serve_feed(w, feed_path, NEW, installer(w, NEW))
    p, main, version = start_installed(w, entry, feed_path, "installed-1")
    check(version == {"ok": OLD}, "the installed program reports version %s" % version)
    p.wait_stderr(r"^qel-update: 1\.2\.0 downloaded, installs on quit$", timeout=30)
    old_folder = _installed_folder(w)

    main.key("ctrl+q")
    status = p.wait_exit(timeout=20)
    check(status == 0, "the program exited with status %s" % status)
    before = snapshot(w.config_dir)
    p.wait_stderr(r"^qel-update: 1\.2\.0 installed$", timeout=10)
    # The installer inherits the program's standard error, so its --passive progress shows there.
    p.wait_stderr(r"^pellora-installer: Pellora 1\.2\.0 installed in ", timeout=30)
    check(update_lines(p) == ["qel-update: 1.2.0 downloaded, installs on quit",
                              "qel-update: 1.2.0 installed"],
          "the program's update lines were %s" % update_lines(p))
    check(len(w.server.find(host=FEED_HOST, path=installer_path)) == 1,
          "the installer was not downloaded exactly once")

    check(snapshot(w.config_dir) == before, "the installer changed the configuration folder")
    with open(notes) as f:
        check(f.read() == "the user's own file\n", "the user's file was changed")
    check(_installed_folder(w) != old_folder and not os.path.exists(old_folder),
          "the old program folder %s is still there" % old_folder)
    opt = os.path.join(w.home, ".local", "opt")
    check(sorted(os.listdir(opt)) == sorted(["pellora", os.path.basename(_installed_folder(w))]),
          "left in %s: %s" % (opt, os.listdir(opt)))

    entry = desktop_entry(os.path.join(w.data_home, "applications", APP_ID + ".desktop"))
    mark = w.server.mark()
    p2, _, version = start_installed(w, entry, feed_path, "installed-2")
    check(version == {"ok": NEW}, "after the update the program reports version %s" % version)
    # The feed now offers the running version: nothing more to fetch.
    w.server.wait_for(since=mark, host=FEED_HOST, path=feed_path, timeout=20,
                      what="the second start's feed request")
    w.settle(1.0)
    check(update_lines(p2) == [], "the updated program wrote %s" % update_lines(p2))


def failed_installs_leave_the_old_program(w):
    # ~/.local/opt on a small file system of its own: room for one program, not for two.
    opt = os.path.join(w.home, ".local", "opt")
    os.makedirs(opt)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=200m", "e2e-opt", opt], check=True)
    install_per_user(w, OLD)
    old_folder = _installed_folder(w)
    used = int(subprocess.run(["du", "-sk", opt], check=True, stdout=subprocess.PIPE)
               .stdout.split()[0])
    subprocess.run(["mount", "-o", "remount,size=%dk" % (used * 3 // 2), opt], check=True)

    # A damaged download (cut short) and a full disk midway: both fail, and change nothing.
    damaged = os.path.join(w.run, "damaged.run")
    with open(installer(w, NEW), "rb") as f:
        data = f.read()
    with open(damaged, "wb") as f:
        f.write(data[:len(data) - 4096])
    os.chmod(damaged, 0o755)
    cases = [("a damaged installer", damaged, r"damaged"),
             ("a full disk", installer(w, NEW), r"could not unpack")]
    for what, path, message in cases:
        result = run_installer(w, path, "--passive")
        err = result.stderr.decode()
        check(result.returncode != 0, "%s: the installer exited with 0" % what)
        check(re.search(message, err), "%s: the installer said %r" % (what, err))
        check(_installed_folder(w) == old_folder, "%s: the install link moved" % what)
        check(sorted(os.listdir(opt)) == sorted(["pellora", os.path.basename(old_folder)]),
              "%s: left in %s: %s" % (what, opt, os.listdir(opt)))

    # The same full disk when the program itself starts the installer on quit.
    feed_path = "/channel/linux-stable.json"
    serve_feed(w, feed_path, NEW, installer(w, NEW))
    entry = desktop_entry(os.path.join(w.data_home, "applications", APP_ID + ".desktop"))
    p, main, version = start_installed(w, entry, feed_path, "installed-1")
    check(version == {"ok": OLD}, "the installed program reports version %s" % version)
    p.wait_stderr(r"^qel-update: 1\.2\.0 downloaded, installs on quit$", timeout=30)
    main.key("ctrl+q")
    check(p.wait_exit(timeout=20) == 0, "the program did not exit with 0")
    p.wait_stderr(r"^pellora-installer: could not unpack", timeout=30)
    check(_installed_folder(w) == old_folder, "the install link moved")

    _, _, version = start_installed(w, entry, feed_path, "installed-2")
    check(version == {"ok": OLD}, "after the failed installs the program reports %s" % version)


def deb_installs_and_starts_from_its_desktop_entry(w):
    deb = _artefact(w, "dist", "pellora_1.0.1_amd64.deb")
    # dpkg writes to /usr and /var only: both become private overlays of this test's namespace.
    for top in ("/usr", "/var"):
        upper, work = (os.path.join(w.run, "overlay" + top, d) for d in ("upper", "work"))
        os.makedirs(upper)
        os.makedirs(work)
        subprocess.run(["mount", "-t", "overlay", "overlay-e2e", "-o",
                        "lowerdir=%s,upperdir=%s,workdir=%s" % (top, upper, work), top],
                       check=True)
    result = subprocess.run(["dpkg", "-i", deb], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
                                 "DEBIAN_FRONTEND": "noninteractive"}, timeout=40)
    with open(os.path.join(w.out, "dpkg.log"), "wb") as f:
        f.write(result.stdout)
    check(result.returncode == 0, "dpkg -i failed: %s" % result.stdout.decode()[-2000:])

    entry = desktop_entry("/usr/share/applications/%s.desktop" % APP_ID)
    for size in ICON_SIZES:
        check(os.path.isfile("/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID)),
              "no %d px icon installed" % size)
    # The release edition's own feed offers a newer release: a copy owned by the package manager
    # says so once and fetches nothing.
    installer_path = serve_feed(w, "/orvane-desktop/latest.json", NEW, installer(w, NEW))
    w.mark_first_run_done()
    mark = w.server.mark()
    p = w.start(entry_program(w, entry, "deb"))
    main = p.wait_window(MAIN_TITLE, timeout=30)
    check(w.programs["deb"] == "/usr/bin/pellora", "the entry started %s" % w.programs["deb"])
    check(os.path.isfile("/usr/lib/pellora/web-process/libpellora_web_process.so"),
          "the web-process extension is not installed beside the program")
    w.wait_loaded(since=mark, href="https://app.pellora.com/", timeout=30)
    wm_class = main.prop("WM_CLASS")
    check(wm_class.endswith('"%s"' % entry["StartupWMClass"]),
          "the window's class (%s) does not match StartupWMClass=%s" %
          (wm_class, entry["StartupWMClass"]))
    w.screenshot_painted(main, "deb-main-window.png")
    p.wait_stderr(r"^qel-update: 1\.2\.0 is available", timeout=30)
    w.settle(1.0)
    lines = update_lines(p)
    check(len(lines) == 1 and "package manager" in lines[0],
          "the program's update lines were %s" % lines)
    check(w.server.find(host=FEED_HOST, path=installer_path) == [],
          "the package's program downloaded an installer")
