"""Whatever the window-state file holds, the main window opens usable; full screen keeps the
page area across a restart."""

import json
import os
import time

from harness import APP_URL, MAIN_TITLE, check
from cases.common import MAIN_SIZE, page_size, start_app

SCREEN = (1920, 1200)
STATE_NAME = ".window-state.json"


def state(**changes):
    main = {"width": 1440, "height": 900, "x": 100, "y": 80, "prev_x": 100, "prev_y": 80,
            "maximized": False, "visible": True, "decorated": True, "fullscreen": False}
    main.update(changes)
    return json.dumps({"main": main}, indent=2)


def usable_start(w, what):
    """Starts the program and checks that the main window is on screen with its page, that Quit
    works, and that the file it writes at exit describes an on-screen window."""
    mark = w.server.mark()
    p = w.start()
    main = p.wait_window(MAIN_TITLE, timeout=10)
    loaded = w.wait_loaded(since=mark, href=APP_URL, timeout=30)
    x, y, width, height = main.geometry()
    check(0 < width <= SCREEN[0] and 0 < height <= SCREEN[1],
          "%s: the main window is %dx%d" % (what, width, height))
    check(0 <= y <= SCREEN[1] - 40 and min(x + width, SCREEN[0]) - max(x, 0) >= 100,
          "%s: the main window's top edge is not on the screen (%d,%d %dx%d)" %
          (what, x, y, width, height))
    check(height > int(loaded.query["h"]) > 0, "%s: no page below a menu bar (%s high, page %s)"
          % (what, height, loaded.query["h"]))
    main.key("ctrl+q")
    check(p.wait_exit() == 0, "%s: Quit did not end the program" % what)
    with open(os.path.join(w.config_dir, STATE_NAME)) as f:
        saved = json.load(f)["main"]
    check(saved["visible"] and saved["width"] <= SCREEN[0] and saved["height"] <= SCREEN[1] and
          0 <= saved["y"] < SCREEN[1] and -saved["width"] < saved["x"] < SCREEN[0],
          "%s: the file written at exit is %s" % (what, saved))


EDITED_FILES = [
    ("huge size", state(width=40000, height=40000)),
    ("largest size", state(width=4294967295, height=4294967295)),
    ("last pixel", state(x=1919, y=1199, prev_x=1919, prev_y=1199)),
    ("above the screen", state(y=-3000, prev_y=-3000)),
    ("hidden", state(visible=False)),
]


def edited_sizes_and_places_give_a_usable_window(w):
    w.mark_first_run_done()
    path = os.path.join(w.config_dir, STATE_NAME)
    for what, text in EDITED_FILES:
        with open(path, "w") as f:
            f.write(text)
        usable_start(w, what)


# Saved on a larger screen: each is shrunk to the screen, and its place with it.
OVERSIZED_FILES = [
    ("100 px too wide and 80 px too tall", state(width=2020, height=1280, x=100, y=80,
                                                  prev_x=100, prev_y=80)),
    ("too wide, near the right edge", state(width=2400, height=700, x=1500, y=300,
                                            prev_x=1500, prev_y=300)),
    ("too tall, near the bottom", state(width=900, height=1500, x=200, y=900,
                                        prev_x=200, prev_y=900)),
]


def oversized_saved_window_opens_wholly_on_screen(w):
    w.mark_first_run_done()
    path = os.path.join(w.config_dir, STATE_NAME)
    for what, text in OVERSIZED_FILES:
        with open(path, "w") as f:
            f.write(text)
        mark = w.server.mark()
        p = w.start()
        main = p.wait_window(MAIN_TITLE, timeout=10)
        w.wait_loaded(since=mark, href=APP_URL, timeout=30)
        x, y, width, height = main.geometry()
        check(x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1],
              "%s: the main window hangs off the %dx%d screen at %d,%d %dx%d" %
              ((what,) + SCREEN + (x, y, width, height)))
        main.key("ctrl+q")
        check(p.wait_exit() == 0, "%s: Quit did not end the program" % what)


def unreadable_files_give_a_usable_window(w):
    w.mark_first_run_done()
    path = os.path.join(w.config_dir, STATE_NAME)
    os.mkfifo(path)
    usable_start(w, "a FIFO in the file's place")

    with open(path, "w") as f:
        f.write(state() + " " * (10 * 1024 * 1024))
    usable_start(w, "a 10 MiB file")

    # Saves that a crash interrupted, an hour ago.
    stale = [os.path.join(w.config_dir, STATE_NAME + "." + s) for s in ("Ab12Cd", "zz99ZZ")]
    for name in stale:
        with open(name, "w") as f:
            f.write("{")
        hour_ago = time.time() - 3600
        os.utime(name, (hour_ago, hour_ago))
    usable_start(w, "stale temporary files")
    left = [n for n in stale if os.path.exists(n)]
    check(not left, "stale temporary files were left behind: %s" % left)


def leaving_full_screen_after_restart_keeps_the_page_area(w):
    w.start_window_manager()
    p, main, loaded = start_app(w)
    main.key("F11")
    main.key("ctrl+q")
    check(p.wait_exit() == 0, "Quit did not end the program")
    with open(os.path.join(w.config_dir, STATE_NAME)) as f:
        saved = json.load(f)["main"]
    check(saved["fullscreen"] and (saved["width"], saved["height"]) == MAIN_SIZE,
          "full screen was saved as %s" % saved)

    mark = w.server.mark()
    p = w.start()
    main = p.wait_window(MAIN_TITLE, timeout=30)
    loaded = w.wait_loaded(since=mark, href=APP_URL, timeout=30)
    check(page_size(loaded) == SCREEN[:2] or int(loaded.query["w"]) == SCREEN[0],
          "the restart did not come back in full screen: page %dx%d" % page_size(loaded))
    main.key("F11")
    time.sleep(1.0)  # the window manager puts the normal size back, then the program adjusts it
    mark = w.server.mark()
    main.key("ctrl+r")
    again = w.wait_loaded(since=mark, href=APP_URL)
    check(page_size(again) == MAIN_SIZE,
          "after leaving full screen the page is %dx%d, not the saved %dx%d" %
          (page_size(again) + MAIN_SIZE))
