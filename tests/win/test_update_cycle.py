"""The Windows program's whole self-update cycle under Wine and Xvfb.

The 1.0.1 installer of the bridge test edition is installed silently; the installed program, told
by QEL_UPDATE_FEED to read a feed on the loopback HTTPS server, finds 1.2.0 there (signed with the
test editions' update key by tools/make-feed), downloads and verifies its installer, and installs
it only when the user quits (not when the session ends): on Ctrl+Q it starts the installer in passive mode and ends with status
0. The installer waits for the program to end, replaces it, and the installed program's version
block then says 1.2.0; started again, that program finds nothing newer, and a start after the
installer has ended removes the installer file it left in the temporary folder.

The server is a ctest fixture (tests/fixtures/updater/feed_server_control.py); as root it runs in
a network namespace of its own with only the loopback interface, and the test joins it: the
programs reach that server and no other host.

    python3 tests/win/test_update_cycle.py <1.0.1 installer> <1.2.0 installer> <server folder>
            <trust_authority.exe> <file_version.exe>
"""

import json
import os
import re
import subprocess
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wine_world import PRODUCT, wait_for, wine_world, in_private_network  # noqa: E402

SOURCE_TREE = os.path.realpath(os.path.join(HERE, "..", ".."))
MAKE_FEED = os.path.join(SOURCE_TREE, "tools", "make-feed")
UPDATE_KEY = os.path.join(SOURCE_TREE, "tests", "fixtures", "editions", "local-bridge-update.key")
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.pellora.desktop"
FEED_PATH = "/channel/latest.json"
OLD, NEW = "1.0.1", "1.2.0"
# A first start in a fresh prefix can take far longer under Wine than a later one.
FIRST_START = 120

OLD_INSTALLER = NEW_INSTALLER = SERVER = TRUST_AUTHORITY = FILE_VERSION = None


class StandardError:
    """The lines a program writes to its standard error, read as they come (the installer it
    starts may hold the pipe open after it has ended)."""

    def __init__(self, program):
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, args=(program.stderr,), daemon=True)
        self.reader.start()

    def _read(self, stream):
        for line in stream:
            with self.lock:
                self.lines.append(line.rstrip("\r\n"))

    def read_to_end(self):
        self.reader.join(timeout=10)

    def update_lines(self):
        with self.lock:
            return [line for line in self.lines if line.startswith("qel-update:")]


def installed(world, *parts):
    return world.local("Programs", PRODUCT, *parts)


def registered_version(world):
    answer = world.wine("reg", "query", UNINSTALL_KEY, "/v", "DisplayVersion")
    match = re.search(r"DisplayVersion\s+REG_SZ\s+(\S+)", answer.stdout)
    return match.group(1) if match else None


def version_block(world, program):
    """The program's version block as GetFileVersionInfoW reads it, by name."""
    answer = world.wine(FILE_VERSION, world.windows_path(program))
    if answer.returncode != 0:
        raise AssertionError(f"no version block in {program}: {answer.stderr}")
    return dict(line.split("=", 1) for line in answer.stdout.splitlines() if "=" in line)


def server_file(name):
    return os.path.join(SERVER, name)


def requests_for(target):
    try:
        with open(server_file("requests.log")) as f:
            return [line for line in f if json.loads(line)["target"] == target]
    except FileNotFoundError:
        return []


def make_feed(*args):
    subprocess.run([MAKE_FEED, "--secret-key", UPDATE_KEY, *args], check=True,
                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)


def serve_release(folder):
    """Writes the feed announcing NEW, signed for real, and routes it and the installer on the
    server; returns the feed's address and the installer's path there. As in a release, the feed
    also holds a Linux entry, so the program must pick its own platform key."""
    with open(server_file("port")) as f:
        origin = "https://localhost:" + f.read().strip()
    installer_path = "/channel/" + os.path.basename(NEW_INSTALLER)
    feed = os.path.join(folder, "latest.json")
    linux = os.path.join(folder, "pellora-linux.run")
    with open(linux, "wb") as f:
        f.write(b"#!/bin/sh\nVERSION='%s'\n# not for this platform\n" % NEW.encode())
    make_feed("--installer", linux, "--version", NEW, "--notes", "update cycle test",
              "--url", origin + "/channel/pellora-linux.run", "--platform", "linux-x86_64-bin",
              "--output", feed)
    make_feed("--installer", NEW_INSTALLER, "--version", NEW, "--url", origin + installer_path,
              "--platform", "windows-x86_64-nsis", "--merge", feed, "--output", feed)
    routes = {FEED_PATH: {"file": feed, "headers": {"Content-Type": "application/json"}},
              installer_path: {"file": NEW_INSTALLER,
                               "headers": {"Content-Type": "application/octet-stream"}}}
    with open(server_file("routes.json"), "w") as f:
        json.dump(routes, f)
    return origin + FEED_PATH, installer_path


def leftover_installers(world):
    """The installers the updater wrote (to the Wine user's temporary folder) that are still there,
    relative to the prefix's drive C."""
    drive = os.path.join(world.prefix, "drive_c")
    found = []
    for folder, _, names in os.walk(drive):
        found += [os.path.relpath(os.path.join(folder, n), drive) for n in names
                  if re.fullmatch(r"pellora-update-[0-9a-f]{32}\.(exe|msi)", n)]
    return sorted(found)


class UpdateCycleTest(unittest.TestCase):
    def quit(self, world, program, window):
        world.press(window, "ctrl+q")
        self.assertEqual(program.wait(timeout=60), 0)

    def test_installed_program_downloads_the_update_and_installs_it_on_quit(self):
        self.assertTrue(os.path.isfile(server_file("port")),
                        "the update server of the ctest fixture is not running")
        with wine_world() as world:
            world.register_webview2_runtime()
            answer = world.wine(OLD_INSTALLER, "/S")
            self.assertEqual(answer.returncode, 0, answer.stderr)
            program_file = installed(world, f"{PRODUCT}.exe")
            self.assertEqual(version_block(world, program_file)["FileVersion"], OLD)
            answer = world.wine(TRUST_AUTHORITY, world.windows_path(server_file("ca.pem")))
            self.assertEqual(answer.returncode, 0, answer.stderr)
            feed_url, installer_path = serve_release(world.root)
            downloads = len(requests_for(installer_path))  # the server may have served others

            program = world.start_program(program_file, env={"QEL_UPDATE_FEED": feed_url})
            errors = StandardError(program)
            window = world.find_window(timeout=FIRST_START)
            wait_for("the download", lambda: errors.update_lines(), timeout=120)
            self.assertEqual(errors.update_lines(),
                             [f"qel-update: {NEW} downloaded, installs on quit"])
            # Downloading is not installing: the running program is still the old one.
            self.assertEqual(version_block(world, program_file)["FileVersion"], OLD)
            self.assertEqual(registered_version(world), OLD)

            # The session ends (logout, shutdown) with the update waiting: the program ends and
            # starts no installer, which the ending session could cut off half-way.
            world.wine("wineboot", "--end-session", timeout=60)
            self.assertEqual(program.wait(timeout=60), 0)
            errors.read_to_end()
            self.assertEqual(errors.update_lines(),
                             [f"qel-update: {NEW} downloaded, installs on quit"])
            time.sleep(2)  # the time an installer would take to register itself
            self.assertEqual(registered_version(world), OLD)
            self.assertEqual(leftover_installers(world), [])

            # The next start downloads it again.
            program = world.start_program(program_file, env={"QEL_UPDATE_FEED": feed_url})
            errors = StandardError(program)
            window = world.find_window(timeout=FIRST_START)
            wait_for("the download again", lambda: errors.update_lines(), timeout=120)

            # The program starts the installer and ends; the installer waits for that end.
            self.quit(world, program, window)
            wait_for("the installer's registration of 1.2.0",
                     lambda: registered_version(world) == NEW, timeout=120, interval=1.0)
            self.assertEqual(version_block(world, program_file),
                             {"fixed": f"{NEW}.0", "FileVersion": NEW, "ProductVersion": NEW,
                              "ProductName": PRODUCT})
            self.assertEqual(len(requests_for(installer_path)), downloads + 2,
                             "the installer was not downloaded once per start")
            # The installer ran from the user's temporary folder, where it is left behind.
            self.assertEqual(len(leftover_installers(world)), 1, leftover_installers(world))

            # The new program runs, reads the feed again and finds its own version there.
            feed_reads = len(requests_for(FEED_PATH))
            program = world.start_program(program_file, env={"QEL_UPDATE_FEED": feed_url})
            errors = StandardError(program)
            window = world.find_window(timeout=FIRST_START)
            wait_for("the updated program's feed request",
                     lambda: len(requests_for(FEED_PATH)) > feed_reads, timeout=60)
            time.sleep(2)  # the time to act on the answer, were there anything to do
            self.quit(world, program, window)
            errors.read_to_end()
            self.assertEqual(errors.update_lines(), [])
            self.assertEqual(len(requests_for(installer_path)), downloads + 2)

            # A start once the installer has ended removes the file it ran from (the start above
            # may still find it in use: the installer closes itself a moment after registering).
            feed_reads = len(requests_for(FEED_PATH))
            program = world.start_program(program_file, env={"QEL_UPDATE_FEED": feed_url})
            window = world.find_window(timeout=FIRST_START)
            wait_for("the third start's feed request",
                     lambda: len(requests_for(FEED_PATH)) > feed_reads, timeout=60)
            self.quit(world, program, window)
            self.assertEqual(leftover_installers(world), [])


def servers_network():
    """The private network the fixture made for the server, if it made one."""
    try:
        with open(server_file("netns")) as f:
            return f.read().strip()
    except FileNotFoundError:
        return None


if __name__ == "__main__":
    SERVER = os.path.abspath(sys.argv[3])
    namespace = servers_network()
    if namespace:
        in_private_network(namespace)
    (OLD_INSTALLER, NEW_INSTALLER, SERVER, TRUST_AUTHORITY,
     FILE_VERSION) = (os.path.abspath(a) for a in sys.argv[1:6])
    del sys.argv[1:6]
    unittest.main()
