"""The NSIS installer under Wine and Xvfb: silent install, the program started through its
Start-menu shortcut, uninstall that keeps the user's configuration, an update installer that waits
for the running program, and a machine without the WebView2 runtime and without network.

    python3 tests/win/test_installer.py <Pellora_1.0.1_x64-setup.exe>   (as root: no network)
"""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_world import IDENTIFIER, PRODUCT, wait_for, wine_world, in_private_network  # noqa: E402

INSTALLER = None
MACHINE_WEBVIEW2_CLIENT = (r"HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients"
                           r"\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{IDENTIFIER}"
OLD_TIME = 1_000_000_000  # 2001: no build is that old


def installed(world, *parts):
    return world.local("Programs", PRODUCT, *parts)


def shortcut(world):
    return world.roaming("Microsoft", "Windows", "Start Menu", "Programs", f"{PRODUCT}.lnk")


def registered(world):
    """The values of the uninstall entry, empty when there is none."""
    answer = world.wine("reg", "query", UNINSTALL_KEY)
    values = {}
    for line in answer.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2]
    return values


def process_image(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return f.read().split(b"\0")[0].decode(errors="replace")


class InstallerTest(unittest.TestCase):
    def install(self, world, *switches):
        answer = world.wine(INSTALLER, *switches)
        self.assertEqual(answer.returncode, 0, answer.stderr)

    def test_silent_install_start_from_shortcut_and_uninstall_keeping_configuration(self):
        with wine_world() as world:
            world.register_webview2_runtime()
            self.install(world, "/S")
            self.assertTrue(os.path.isfile(installed(world, f"{PRODUCT}.exe")))
            self.assertTrue(os.path.isfile(installed(world, "uninstall.exe")))
            self.assertTrue(os.path.isfile(shortcut(world)))
            entry = registered(world)
            self.assertEqual(entry.get("DisplayName"), PRODUCT)
            self.assertEqual(entry.get("DisplayVersion"), "1.0.1")
            self.assertIn("uninstall.exe", entry.get("UninstallString", ""))

            # Through the shortcut, as the Start menu starts it; the web view's runtime is the
            # simulated one (without it the program would only say that it needs one).
            world.install_simulated_webview2_runtime(installed(world, f"{PRODUCT}.exe"))
            world.webview2_runtime = True
            world.launch("/unix", shortcut(world))
            window = world.find_window()
            pid = world.xdotool("getwindowpid", window)
            self.assertTrue(process_image(pid).lower().endswith(
                rf"\appdata\local\programs\{PRODUCT.lower()}\{PRODUCT.lower()}.exe"),
                process_image(pid))
            world.press(window, "ctrl+q")
            wait_for("the program's end", lambda: not world.xdotool(
                "search", "--onlyvisible", "--name", f"^{PRODUCT}$"))
            wait_for("the window state", lambda: os.path.isfile(world.state_file()))

            # The web data the runtime keeps for the program.
            os.makedirs(world.local(IDENTIFIER, "WebView2", "EBWebView"), exist_ok=True)
            # The uninstaller copies itself away and runs from there: wait for its work.
            world.wine(installed(world, "uninstall.exe"), "/S")
            wait_for("the uninstall", lambda: not os.path.exists(installed(world)), timeout=60)
            self.assertFalse(os.path.exists(shortcut(world)))
            self.assertEqual(registered(world), {})
            self.assertTrue(os.path.isfile(world.state_file()), "the configuration stays")
            self.assertTrue(os.path.isdir(world.local(IDENTIFIER, "WebView2")),
                            "a silent uninstall keeps the web data")

    def test_interactive_uninstall_offers_to_remove_the_web_data(self):
        for answer, kept in (("n", True), ("y", False)):
            with wine_world() as world:
                world.register_webview2_runtime()
                self.install(world, "/S")
                os.makedirs(world.local(IDENTIFIER, "WebView2", "EBWebView"))
                os.makedirs(world.config_dir())
                world.launch("/unix", installed(world, "uninstall.exe"))
                # Its confirmation page: "Uninstall" is the default button.
                # (Wine ends its title with more than the caption's text.)
                world.press(world.find_window(f"{PRODUCT} Uninstall.*"), "Return")
                # The question about the web data, in a box of its own.
                def question():
                    ids = world.xdotool("search", "--onlyvisible", "--name",
                                        f"^{PRODUCT} Uninstall").split()
                    return ids if len(ids) > 1 else None
                box = wait_for("the question about the web data", question)[-1]
                # The box has the keyboard focus; a click could land on one of its buttons.
                world.xdotool("windowfocus", "--sync", box)
                world.xdotool("key", answer)
                wait_for("the uninstall", lambda: not os.path.exists(installed(world)), timeout=60)
                if kept:
                    time.sleep(2)
                else:
                    wait_for("the web data's removal",
                             lambda: not os.path.exists(world.local(IDENTIFIER)), timeout=30)
                self.assertEqual(os.path.isdir(world.local(IDENTIFIER, "WebView2")), kept, answer)
                self.assertTrue(os.path.isdir(world.config_dir()), "the configuration stays")

    def test_a_per_user_runtime_counts_beside_an_uninstalled_machine_one(self):
        with wine_world() as world:
            # What an uninstalled per-machine runtime leaves behind, beside a per-user install.
            world.wine("reg", "add", MACHINE_WEBVIEW2_CLIENT, "/v", "pv", "/t", "REG_SZ", "/d",
                       "0.0.0.0", "/f")
            world.register_webview2_runtime()
            # Without network the installer could not fetch the runtime: it must not try.
            self.install(world, "/S")
            self.assertTrue(os.path.isfile(installed(world, f"{PRODUCT}.exe")))

    def test_passive_update_waits_for_the_running_program(self):
        with wine_world() as world:
            world.register_webview2_runtime()
            self.install(world, "/S")
            program = world.start_program(installed(world, f"{PRODUCT}.exe"))
            window = world.find_window()
            # An older installation: its file and entry, which the update must replace.
            os.utime(installed(world, f"{PRODUCT}.exe"), (OLD_TIME, OLD_TIME))
            world.wine("reg", "add", UNINSTALL_KEY, "/v", "DisplayVersion", "/d", "0.9.0", "/f")

            # The updater quotes every argument.
            update = world.start_program(INSTALLER, '"/PASSIVE"')
            time.sleep(5)
            self.assertIsNone(update.poll(), "the update must wait while the program runs")
            self.assertEqual(os.stat(installed(world, f"{PRODUCT}.exe")).st_mtime, OLD_TIME)

            world.press(window, "ctrl+q")
            self.assertEqual(program.wait(timeout=30), 0)
            self.assertEqual(update.wait(timeout=60), 0, update.stderr.read())
            self.assertNotEqual(os.stat(installed(world, f"{PRODUCT}.exe")).st_mtime, OLD_TIME)
            self.assertEqual(registered(world).get("DisplayVersion"), "1.0.1")

    def test_without_runtime_and_network_it_says_so_and_stops(self):
        with wine_world() as world:
            answer = world.wine(INSTALLER, "/S")
            self.assertNotEqual(answer.returncode, 0)
            self.assertFalse(os.path.exists(installed(world)))
            self.assertEqual(registered(world), {})


if __name__ == "__main__":
    in_private_network()
    INSTALLER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
