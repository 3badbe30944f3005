"""The Windows program under Wine and Xvfb: a GUI program, its main window restored from and saved
to the window-state file in the user's roaming folder, one instance per user.

    python3 tests/win/test_program.py <Pellora.exe>     (as root: run without network)
"""

import os
import struct
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_world import (IDENTIFIER, SCREEN, WEBVIEW2_VERSION, wait_for, wine_world,  # noqa: E402
                        in_private_network)

PROGRAM = None
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2


def pe_subsystem(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE image"
    optional_header = pe + 24
    return struct.unpack_from("<H", data, optional_header + 68)[0]


def saved_place(state):
    main = state["main"]
    return main["x"], main["y"], main["width"], main["height"]


def geometry(x, y, width, height, **changes):
    g = {"width": width, "height": height, "x": x, "y": y, "prev_x": x, "prev_y": y,
         "maximized": False, "visible": True, "decorated": True, "fullscreen": False}
    g.update(changes)
    return g


class ProgramTest(unittest.TestCase):
    def run_until_quit(self, world):
        """Starts the program, waits for its main window, quits with Ctrl+Q; returns the window's
        X geometry while it was open."""
        program = world.start_program(PROGRAM)
        window = world.find_window()
        time.sleep(0.5)  # the window is placed and shown before it is measured
        shown = world.window_geometry(window)
        world.press(window, "ctrl+q")
        self.assert_ends_with_0(program)
        return shown

    def assert_ends_with_0(self, program):
        """Waits for the program to end, and fails with its error stream unless its status is 0."""
        try:
            status = program.wait(timeout=30)
        except Exception:
            program.kill()
            raise
        self.assertEqual(status, 0, program.stderr.read())

    def test_gui_program_saves_its_window_on_ctrl_q_and_restores_it(self):
        self.assertEqual(pe_subsystem(PROGRAM), IMAGE_SUBSYSTEM_WINDOWS_GUI,
                         "the program must not open a console")
        with wine_world() as world:
            self.assertFalse(os.path.exists(world.state_file()))
            first = self.run_until_quit(world)
            state = world.read_state()
            # The entry's page area, 1440 x 900, with the frame and menu bar around it.
            x, y, width, height = saved_place(state)
            self.assertEqual((width, height), (1440, 900))
            # Wine shows the page and the menu bar above it in the X window (the caption and
            # borders are left to a window manager).
            self.assertGreater(first[3], 900, "the menu bar sits above the page")
            self.assertEqual(state["main"]["maximized"], False)
            self.assertEqual(state["main"]["visible"], True)

            # Somewhere the system would never put it by itself: a restart must bring it back.
            world.write_state({"main": geometry(217, 133, 1111, 707)})
            shown = self.run_until_quit(world)
            self.assertEqual(saved_place(world.read_state()), (217, 133, 1111, 707))
            self.assertGreater(shown[2], 1111 - 1)
            self.assertGreaterEqual(shown[0], 217)
            self.assertLess(shown[0], 217 + 20)  # at most a border to the left of the page

            # Maximized: comes back maximized, with the normal place kept for un-maximizing.
            world.write_state({"main": geometry(301, 202, 1010, 650, maximized=True)})
            self.run_until_quit(world)
            main = world.read_state()["main"]
            self.assertTrue(main["maximized"])
            self.assertEqual((main["prev_x"], main["prev_y"], main["width"], main["height"]),
                             (301, 202, 1010, 650))

            # Saved hidden and maximized: the main window, which its entry shows, still opens,
            # and opens maximized as it was left.
            world.write_state(
                {"main": geometry(301, 202, 1010, 650, maximized=True, visible=False)})
            self.run_until_quit(world)
            main = world.read_state()["main"]
            self.assertTrue(main["visible"])
            self.assertTrue(main["maximized"])

    def test_place_on_no_monitor_is_moved_on_screen(self):
        with wine_world() as world:
            # (x, y, width, height) as saved; the last two are larger than the screen.
            for place in [(5000, 4000, 1100, 700), (-3000, 200, 1100, 700),
                          (100, -2000, 1100, 700), (100, 50, 1100, 5000),
                          (300, 200, 2400, 700)]:
                world.write_state({"main": geometry(*place)})
                shown = self.run_until_quit(world)
                x, y, width, height = saved_place(world.read_state())
                self.assertTrue(0 <= x and x + width <= SCREEN[0], (place, x))
                self.assertTrue(0 <= y and y + height <= SCREEN[1], (place, y))
                # The whole window, menu bar included, is on the screen.
                self.assertTrue(0 <= shown[0] and shown[0] + shown[2] <= SCREEN[0], (place, shown))
                self.assertTrue(0 <= shown[1] and shown[1] + shown[3] <= SCREEN[1], (place, shown))
                if place[2] > SCREEN[0] or place[3] > SCREEN[1]:
                    # Made smaller to fit, and moved only as far as it must to lie on the screen.
                    if place[2] <= SCREEN[0]:
                        self.assertEqual((x, width), (place[0], place[2]), place)
                    if place[3] <= SCREEN[1]:
                        self.assertEqual((y, height), (place[1], place[3]), place)
                    continue
                self.assertEqual((width, height), place[2:], place)

    def test_session_end_saves_the_window_and_ends_the_program(self):
        with wine_world() as world:
            world.write_state({"main": geometry(217, 133, 1111, 707)})
            program = world.start_program(PROGRAM)
            world.find_window()
            time.sleep(0.5)  # restored and shown
            os.remove(world.state_file())
            # What the system does at logout: every top-level window is asked whether the session
            # may end, then told that it ends.
            world.wine("wineboot", "--end-session", timeout=60)
            self.assert_ends_with_0(program)
            self.assertEqual(saved_place(world.read_state()), (217, 133, 1111, 707))

    def test_at_150_percent_the_window_is_1440_by_900_logical_pixels(self):
        with open(PROGRAM, "rb") as f:
            image = f.read()
        self.assertTrue(b"PerMonitorV2" in image, "the manifest declares per-monitor v2 awareness")
        self.assertTrue(b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in image, "Windows 10 and 11")
        with wine_world(screen=(2560, 1600)) as world:
            # Saved at 100 %, then Wine's display scale as its configuration sets it: 144 dots
            # per inch. A restart at the other scale keeps the logical size.
            at_100 = self.run_until_quit(world)
            self.assertEqual(saved_place(world.read_state())[2:], (1440, 900))
            world.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                       "REG_DWORD", "/d", "144", "/f")
            shown = self.run_until_quit(world)
            self.assertGreater(shown[2], at_100[2])
            self.assertGreaterEqual(shown[2], 2160, "drawn at 150 %, not stretched")
            self.assertGreater(shown[3], 1350)
            # The file keeps logical pixels: a restart at another scale keeps the size.
            _, _, width, height = saved_place(world.read_state())
            self.assertEqual((width, height), (1440, 900))
            shown_again = self.run_until_quit(world)
            self.assertEqual(shown_again[2:], shown[2:])
            self.assertEqual(saved_place(world.read_state())[2:], (1440, 900))

    def test_first_start_on_a_small_screen_fits_the_work_area(self):
        small = (1366, 768)
        with wine_world(screen=small) as world:
            shown = self.run_until_quit(world)
            x, y, width, height = saved_place(world.read_state())
            self.assertLess(width, 1440)
            self.assertLess(height, 900)
            # The whole window, menu bar included, is on the screen.
            self.assertTrue(0 <= shown[0] and shown[0] + shown[2] <= small[0], shown)
            self.assertTrue(0 <= shown[1] and shown[1] + shown[3] <= small[1], shown)

    def test_web_profile_lives_in_the_local_folder_and_an_old_one_moves_there(self):
        with wine_world() as world:
            # A profile an earlier version kept in the roaming folder, with the user's sign-in.
            earlier = world.roaming(IDENTIFIER, "WebView2", "EBWebView", "Default")
            os.makedirs(earlier)
            with open(os.path.join(earlier, "Cookies"), "w") as f:
                f.write("signed in")
            self.run_until_quit(world)
            moved = world.local(IDENTIFIER, "WebView2", "EBWebView", "Default", "Cookies")
            with open(moved) as f:
                self.assertEqual(f.read(), "signed in")
            self.assertFalse(os.path.exists(world.roaming(IDENTIFIER, "WebView2")))
            self.assertTrue(os.path.isfile(world.state_file()), "the configuration stays")
            calls = world.local("Microsoft", "EdgeWebView", "Application", WEBVIEW2_VERSION,
                                "EBWebView", "x64", "calls.log")
            with open(calls) as f:
                folders = [line.split("\t")[1] for line in f if line.startswith("environment\t")]
            self.assertTrue(folders, "the runtime was asked for an environment")
            self.assertTrue(folders[-1].lower().endswith(
                rf"\\appdata\\local\\{IDENTIFIER}\\webview2"), folders)

    def test_without_a_runtime_the_user_is_told_and_the_program_ends_with_3(self):
        with wine_world() as world:
            program = world.start_program(PROGRAM, runtime=False)
            box = world.find_window()  # the message box carries the product's name
            time.sleep(0.5)
            world.xdotool("windowactivate", "--sync", box)
            world.xdotool("key", "--window", box, "n")  # no browser for the download page
            try:
                status = program.wait(timeout=30)
            except Exception:
                program.kill()
                raise
            self.assertEqual(status, 3, "the status of a program that found no runtime")
            # It ended before anything of the application ran: nothing in the user's folders.
            self.assertFalse(os.path.exists(world.config_dir()), "the configuration folder")
            self.assertFalse(os.path.exists(world.local(IDENTIFIER)), "the web profile folder")

    def test_second_start_hands_over_and_exits_0(self):
        with wine_world() as world:
            first = world.start_program(PROGRAM)
            world.find_window()
            second = world.start_program(PROGRAM)
            self.assertEqual(second.wait(timeout=30), 0)
            # It ended before anything of the application ran: no window state was saved over
            # the running program's (which writes its own only when it ends).
            self.assertFalse(os.path.exists(world.state_file()), "a window-state file")
            self.assertIsNone(first.poll(), "the running program goes on")
            windows = world.xdotool("search", "--onlyvisible", "--name", "^Pellora$").split()
            self.assertEqual(len(windows), 1)
            first.kill()


if __name__ == "__main__":
    in_private_network()
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
