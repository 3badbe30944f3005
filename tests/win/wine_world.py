"""A private Wine world for the end-to-end tests of the Windows program.

Each test gets its own Wine prefix, its own Xvfb display and no network (the runner re-executes
itself under `unshare --net`, as root): the program and its installer see an empty user profile
and reach no outside host. Wine's server is started and the prefix made before anything runs,
otherwise the first program waits on Wine's set-up.

Only the standard library is used; outside tools are wine, wineserver, Xvfb and xdotool.
"""

import contextlib
import getpass
import json
import os
import shutil
import subprocess
import tempfile
import time

IDENTIFIER = "com.pellora.desktop"
MAIN_TITLE = "Pellora"
PRODUCT = "Pellora"
STATE_FILE = ".window-state.json"
SCREEN = (1920, 1200)
# The Evergreen WebView2 runtime's client key: the installer looks for its "pv" value.
WEBVIEW2_VERSION = "120.0.2210.91"
WEBVIEW2_CLIENT = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
# Its client state, where the install records its version's folder (Microsoft's loader reads it).
WEBVIEW2_CLIENT_STATE = (
    r"HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")


def wait_for(what, condition, timeout=20.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class WineWorld:
    def __init__(self, root, screen=SCREEN):
        self.root = root
        self.screen = screen
        self.prefix = os.path.join(root, "prefix")
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",  # no Mono or Gecko install prompts
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        self.xvfb = None
        self.programs = []
        self.webview2_runtime = False

    # ---- set-up -----------------------------------------------------------------------------

    def start(self):
        os.makedirs(self.prefix)
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.screen[0]}x{self.screen[1]}x24",
             "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise AssertionError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        subprocess.run(["wineboot", "-i"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        for program in self.programs:
            if program.poll() is None:
                program.kill()
            program.wait()
            program.stderr.close()
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL, timeout=30)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()

    # ---- the user's folders -----------------------------------------------------------------

    def user_folder(self, *parts):
        return os.path.join(self.prefix, "drive_c", "users", getpass.getuser(), *parts)

    def roaming(self, *parts):
        return self.user_folder("AppData", "Roaming", *parts)

    def local(self, *parts):
        return self.user_folder("AppData", "Local", *parts)

    def config_dir(self):
        return self.roaming(IDENTIFIER)

    def state_file(self):
        return os.path.join(self.config_dir(), STATE_FILE)

    def write_state(self, states):
        os.makedirs(self.config_dir(), exist_ok=True)
        with open(self.state_file(), "w") as f:
            json.dump(states, f, indent=2)

    def read_state(self):
        with open(self.state_file()) as f:
            return json.load(f)

    def register_webview2_runtime(self):
        """A per-user runtime registered as its installer registers it: the version ("pv") in
        its client key and, in its client state, the version ("pv") and the version's folder
        ("EBWebView", the default per-user place), which is where Microsoft's loader looks."""
        folder = self.windows_local("Microsoft", "EdgeWebView", "Application", WEBVIEW2_VERSION)
        self.wine("reg", "add", WEBVIEW2_CLIENT, "/v", "pv", "/t", "REG_SZ", "/d",
                  WEBVIEW2_VERSION, "/f")
        self.wine("reg", "add", WEBVIEW2_CLIENT_STATE, "/v", "pv", "/t", "REG_SZ", "/d",
                  WEBVIEW2_VERSION, "/f")
        self.wine("reg", "add", WEBVIEW2_CLIENT_STATE, "/v", "EBWebView", "/t", "REG_SZ", "/d",
                  folder, "/f")

    def windows_local(self, *parts):
        """A path under the user's local application data as Windows programs name it."""
        return "C:\\users\\" + getpass.getuser() + "\\AppData\\Local\\" + "\\".join(parts)

    # ---- programs ---------------------------------------------------------------------------

    def wine(self, *args, timeout=120):
        """Runs a Windows program to its end; returns the completed process."""
        return subprocess.run(["wine", *args], env=self.env, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    @staticmethod
    def windows_path(path):
        """A Unix path as Windows programs name it (Wine's drive Z: is the Unix root)."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def launch(self, *args):
        """`wine start ...`: hands the start to the system and returns."""
        subprocess.run(["wine", "start", *args], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def install_simulated_webview2_runtime(self, program):
        """The test-only simulated WebView2 runtime of the build (PELLORA_SIMULATED_WEBVIEW2,
        else tests/win/webview2/ beside the program), in the per-user runtime's default folder
        with its version registered: the program finds a runtime, as on a machine that has
        one."""
        dll = os.environ.get("PELLORA_SIMULATED_WEBVIEW2") or os.path.join(
            os.path.dirname(program), "tests", "win", "webview2", "EmbeddedBrowserWebView.dll")
        if not os.path.exists(dll):
            raise AssertionError(f"no simulated WebView2 runtime at {dll}")
        folder = self.local("Microsoft", "EdgeWebView", "Application", WEBVIEW2_VERSION,
                            "EBWebView", "x64")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(dll, folder)
        self.register_webview2_runtime()

    def start_program(self, path, *args, env=None, runtime=True):
        """Starts a Windows program; `env` adds variables to its environment. Without `runtime`
        the machine has no WebView2 runtime (unless an earlier start installed it)."""
        if runtime and not self.webview2_runtime:
            self.install_simulated_webview2_runtime(path)
            self.webview2_runtime = True
        program = subprocess.Popen(["wine", path, *args], env={**self.env, **(env or {})},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.programs.append(program)
        return program

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout.strip()

    def find_window(self, title=MAIN_TITLE, timeout=30.0):
        def found():
            ids = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()
            return ids[0] if ids else None
        return wait_for(f'a window titled "{title}"', found, timeout)

    def window_geometry(self, window):
        """(x, y, width, height) of the X window Wine shows the window in."""
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def press(self, window, keys):
        """Real key presses in the window, which gets the keyboard focus first."""
        # Without a window manager a click is what makes a window of Wine's the active one; the
        # page area is empty until the web view comes. Near its lower left corner, where a dialog
        # in the middle of the screen leaves it uncovered.
        x, y, width, height = self.window_geometry(window)
        self.xdotool("mousemove", "--sync", str(x + 30), str(y + height - 30))
        self.xdotool("click", "1")
        time.sleep(0.3)
        self.xdotool("key", "--clearmodifiers", keys)


@contextlib.contextmanager
def wine_world(screen=SCREEN):
    root = tempfile.mkdtemp(prefix="pellora-wine-")
    world = WineWorld(root, screen)
    try:
        world.start()
        yield world
    finally:
        world.stop()
        shutil.rmtree(root, ignore_errors=True)


def in_private_network(namespace=None):
    """Re-executes the calling test without network, unless it already runs so (or is not root):
    in a new network namespace, or in the named one (`ip netns`) another process made."""
    if os.environ.get("PELLORA_WINE_NO_NETWORK") or os.geteuid() != 0:
        return
    import sys
    env = dict(os.environ, PELLORA_WINE_NO_NETWORK="1")
    enter = ["ip", "netns", "exec", namespace] if namespace else ["unshare", "--net"]
    os.execvpe(enter[0], [*enter, sys.executable, *sys.argv], env)
