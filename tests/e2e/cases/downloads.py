"""Files the user saves from the application: a response the view cannot show is saved, a page
cannot save file after file unasked, the bar below the page never crowds the page out, and a name
too long for the file system is shortened."""

import json
import os
import re
import urllib.parse

from harness import APP_HOST, check, wait_until
from cases.common import MAIN_SIZE, quit_and_start_again, start_app, still_showing

HTML = {"Content-Type": "text/html; charset=utf-8"}
CSV = b"id,name,amount\n1,Ada Lovelace,12.50\n2,\xc3\x89mile Borel,7.00\n"
ZIP = b"PK\x03\x04" + bytes(range(256)) * 8  # opaque bytes; the view shows nothing of the kind


def _app_page(body):
    # Each change of the page's size is reported, so the test sees what the bar leaves the page.
    return (b'<!doctype html><html><head><meta charset="utf-8"><title>downloads fixture</title>'
            b'<script src="/__e2e/e2e.js"></script></head><body style="font:16px sans-serif">'
            b'<button data-e2e="probe" style="position:absolute;left:20px;top:20px;width:200px;'
            b'height:60px">probe</button>' + body +
            b'<script>addEventListener("resize", function () { e2e.send("resize"); });</script>'
            b'</body></html>')


def _export_link(path):
    return (b'<a data-e2e="export" href="' + path.encode() + b'" style="position:absolute;'
            b'left:20px;top:120px;width:200px;height:60px;display:block">Export</a>')


def _serve_app(w, body):
    w.server.route(APP_HOST, "/", lambda _r: (200, HTML, _app_page(body)))


def _attachment(body, content_type="text/csv"):
    return lambda _r: (200, [("Content-Type", content_type),
                             ("Content-Disposition", "attachment")], body)


def _downloads_folder(w):
    return os.path.join(w.home, "Downloads")  # a HOME without XDG folders


def _saved(w):
    folder = _downloads_folder(w)
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def _read(w, name):
    with open(os.path.join(_downloads_folder(w), name), "rb") as f:
        return f.read()


def _lines(p, pattern):
    regex = re.compile(pattern)
    with p.cond:
        return [line for line in p.stderr_lines if regex.search(line)]


def _wait_lines(p, pattern, count, what, timeout=15):
    return wait_until(lambda: len(_lines(p, pattern)) >= count and _lines(p, pattern), timeout,
                      "%s (%d stderr lines matching %r)" % (what, count, pattern))


def _page_height(w, since):
    """The page's height as its latest size report (after `since`) gives it."""
    reports = w.server.find(since=since, beacon="resize")
    return int(reports[-1].query["h"]) if reports else None


# ---- a response the view cannot show


def octet_stream_export_without_disposition_is_saved(w):
    # How many exports are served: a plain link, the bytes as application/octet-stream and no
    # Content-Disposition. The engine would drop such a response without a word.
    _serve_app(w, _export_link("/exports/contacts.zip"))
    w.server.route(APP_HOST, "/exports/contacts.zip",
                   lambda _r: (200, {"Content-Type": "application/octet-stream"}, ZIP))
    p, main, loaded = start_app(w)
    main.click(loaded, "export")
    p.wait_stderr(r"downloaded .*/Downloads/contacts\.zip$")
    check(_read(w, "contacts.zip") == ZIP, "the saved export's bytes differ")
    check(_saved(w) == ["contacts.zip"], "the download folder holds %s" % _saved(w))
    still_showing(w, main, loaded)


# ---- downloads without the user's input

UNPROMPTED_SCRIPT = b"""<script>
  // No input of the user: the page saves three files, one a second.
  addEventListener("load", function () {
    ["first.csv", "second.csv", "third.csv"].forEach(function (name, i) {
      setTimeout(function () { location.href = "/files/" + name; }, 500 + 1000 * i);
    });
  });
</script>"""

HELD = r"app\.pellora\.com wants to download multiple files waits for the user's answer"
BLOCKED = r"download of https://app\.pellora\.com/files/\w+\.csv blocked"


def _start_unprompted_page(w):
    _serve_app(w, UNPROMPTED_SCRIPT)
    for name in ("first", "second", "third"):
        w.server.route(APP_HOST, "/files/%s.csv" % name, _attachment(CSV))
    return start_app(w)


def _kept_answer(w):
    with open(os.path.join(w.config_dir, ".site-permissions.json")) as f:
        return json.load(f).get("https://app.pellora.com", {}).get("multiple-downloads")


def unprompted_downloads_wait_behind_the_bar_and_allow_lasts(w):
    p, main, loaded = _start_unprompted_page(w)
    p.wait_stderr(r"downloaded .*/Downloads/first\.csv$")
    p.wait_stderr(HELD)
    # The third comes while the bar shows and waits with the second.
    w.server.wait_for(path="/files/third.csv", what="the page's third download")
    w.settle(1.0)
    check(_saved(w) == ["first.csv"], "files were saved while the bar asked: %s" % _saved(w))
    check(len(_lines(p, HELD)) == 1, "the bar was shown more than once: %s" % _lines(p, HELD))
    w.screenshot(main, "download-prompt.png")
    main.key("alt+a")
    p.wait_stderr(r"downloaded .*/Downloads/second\.csv$")
    p.wait_stderr(r"downloaded .*/Downloads/third\.csv$")
    check(_read(w, "third.csv") == CSV, "the held download's bytes differ")
    check(_kept_answer(w) is True, "the answer kept for the site is %r" % _kept_answer(w))

    # After a restart the site's answer stands: the same page saves all three, unasked.
    p, main, loaded = quit_and_start_again(w, p, main)
    _wait_lines(p, r"downloaded .*/Downloads/\w+ \(1\)\.csv$", 3, "the three downloads again")
    check(not _lines(p, HELD), "the bar asked again after a restart")
    still_showing(w, main, loaded)


def unprompted_downloads_blocked_stay_blocked(w):
    p, main, loaded = _start_unprompted_page(w)
    p.wait_stderr(HELD)
    main.key("alt+b")
    _wait_lines(p, BLOCKED, 2, "the held downloads to be blocked")
    w.settle(1.0)
    check(_saved(w) == ["first.csv"], "a blocked site saved %s" % _saved(w))
    check(_kept_answer(w) is False, "the answer kept for the site is %r" % _kept_answer(w))

    # After a restart the site's first download still goes; the others are refused unasked.
    p, main, loaded = quit_and_start_again(w, p, main)
    _wait_lines(p, BLOCKED, 2, "the downloads after the first to be refused")
    w.settle(1.0)
    check(_saved(w) == ["first (1).csv", "first.csv"], "a blocked site saved %s" % _saved(w))
    check(not _lines(p, HELD), "the bar asked again after a restart")
    still_showing(w, main, loaded)


MANY_UNPROMPTED_SCRIPT = b"""<script>
  // No input of the user: the page asks for file after file, ten a second, while the bar asks.
  addEventListener("load", function () {
    for (var i = 0; i < 40; i++) {
      setTimeout(function (n) { location.href = "/files/f" + n + ".csv"; }, 500 + 100 * i, i);
    }
  });
</script>"""


def downloads_held_behind_the_bar_are_bounded(w):
    _serve_app(w, MANY_UNPROMPTED_SCRIPT)
    for n in range(40):
        w.server.route(APP_HOST, "/files/f%d.csv" % n, _attachment(CSV))
    p, main, loaded = start_app(w)
    p.wait_stderr(HELD)
    # The host still answers while the bar asks: held transfers do not take all its connections.
    w.server.wait_for(path="/files/f39.csv", what="the page's last download")
    w.settle(1.0)
    # Past a few held ones, the site's further downloads are refused at once.
    blocked = _lines(p, BLOCKED)
    check(len(blocked) >= 20, "only %d of 39 unasked downloads were refused while the bar asked "
          "(the rest wait behind it)" % len(blocked))
    main.key("alt+a")
    w.settle(2.0)
    check(len(_saved(w)) < 40 - 20, "%d files were saved" % len(_saved(w)))
    still_showing(w, main, loaded)


# ---- the bar


def twenty_downloads_leave_the_page_its_height(w):
    _serve_app(w, _export_link("/export.csv"))
    w.server.route(APP_HOST, "/export.csv", lambda _r: (200, [
        ("Content-Type", "text/csv"),
        ("Content-Disposition", 'attachment; filename="contacts.csv"')], CSV))
    p, main, loaded = start_app(w)
    geometry = main.geometry()
    done = r"downloaded .*/Downloads/contacts( \(\d+\))?\.csv$"
    heights = {}
    for n in range(1, 21):
        main.click(loaded, "export")
        _wait_lines(p, done, n, "download %d" % n)
        if n in (3, 20):
            w.settle(1.0)  # the page takes its new size
            heights[n] = _page_height(w, 0)
    check(len(_saved(w)) == 20, "the download folder holds %d files" % len(_saved(w)))
    check(not _lines(p, HELD), "the user's own clicks were asked about")
    w.screenshot(main, "download-bar-full.png")
    check(main.geometry()[2:] == geometry[2:],
          "the window grew from %s to %s" % (geometry[2:], main.geometry()[2:]))
    check(heights[20] == heights[3], "the page was %s px high after 3 downloads and %s after 20" %
          (heights[3], heights[20]))
    check(heights[20] >= MAIN_SIZE[1] * 3 // 4,
          "the bar leaves the page %s of its %d px" % (heights[20], MAIN_SIZE[1]))
    # Clearing the finished rows gives the page all of its height back.
    mark = w.server.mark()
    main.key("alt+l")
    wait_until(lambda: _page_height(w, mark) == MAIN_SIZE[1], 10,
               "the page to have its %d px again (it has %s)" % (MAIN_SIZE[1],
                                                                  _page_height(w, mark)))
    still_showing(w, main, loaded)


# ---- names too long for the file system

LONG_TITLE = "\u65e5\u672c\u8a9e\u306e\u9577\u3044\u5831\u544a\u66f8\u3067" * 10  # 300 bytes


def long_suggested_name_is_saved_shortened(w):
    name = LONG_TITLE + ".pdf"
    check(len(LONG_TITLE.encode()) == 300, "the fixture title is not 300 bytes")
    _serve_app(w, _export_link("/report"))
    w.server.route(APP_HOST, "/report", lambda _r: (200, [
        ("Content-Type", "application/pdf"),
        ("Content-Disposition", "attachment; filename*=UTF-8''" + urllib.parse.quote(name))],
        CSV))
    p, main, loaded = start_app(w)
    main.click(loaded, "export")
    p.wait_stderr(r"downloaded .*/Downloads/.*\.pdf$")
    names = _saved(w)
    check(len(names) == 1, "the download folder holds %s" % names)
    kept = names[0]
    check(kept.endswith(".pdf") and LONG_TITLE.startswith(kept[:-4]) and len(kept) > 40,
          "the long name was saved as %r" % kept)
    check(len(kept.encode()) <= 255, "the saved name is %d bytes" % len(kept.encode()))
    check(_read(w, kept) == CSV, "the saved file's bytes differ")
    still_showing(w, main, loaded)
