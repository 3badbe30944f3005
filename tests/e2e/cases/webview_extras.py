"""What the web view does for the user beyond the shell's policy: downloads with a bar, the error
page and its automatic retry, recovery from a crashed web process, the browser keys."""

import os
import signal
import subprocess

from harness import APP_HOST, APP_URL, FIXTURE_HOSTS, MAIN_TITLE, check, wait_until
from cases.common import start_app, still_showing, window_gone

HTML = {"Content-Type": "text/html; charset=utf-8"}


def app_page(body):
    return (b'<!doctype html><html><head><meta charset="utf-8"><title>extras fixture</title>'
            b'<script src="/__e2e/e2e.js"></script></head><body style="font:16px sans-serif">'
            b'<button data-e2e="probe" style="position:absolute;left:20px;top:20px;width:200px;'
            b'height:60px">probe</button>' + body + b'</body></html>')


def serve_app(w, body):
    w.server.route(APP_HOST, "/", lambda _r: (200, HTML, app_page(body)))


def write_hosts(w, resolvable=True):
    """The test's own hosts file (bind-mounted over /etc/hosts), rewritten in place."""
    with open("/etc/hosts", "w") as f:
        f.write("127.0.0.1 localhost\n::1 localhost\n")
        for h in FIXTURE_HOSTS:
            if resolvable or h != APP_HOST:
                f.write("127.0.0.1 %s\n" % h)


def web_processes(p):
    """Pids of the engine's web processes below the program."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append((int(entry), name))
    found, todo = [], [p.proc.pid]
    while todo:
        for pid, name in children.get(todo.pop(), []):
            todo.append(pid)
            if name.startswith("WebKitWebProces"):
                found.append(pid)
    return found


def kill_web_processes(p):
    pids = wait_until(lambda: web_processes(p), 10, "a web process of the program")
    for pid in pids:
        os.kill(pid, signal.SIGKILL)


# ---- downloads

CSV = b"id,name,amount\n1,Ada Lovelace,12.50\n2,\xc3\x89mile Borel,7.00\n"


def csv_export_lands_in_downloads_under_unique_names(w):
    serve_app(w, b'<a data-e2e="export" href="/export.csv" style="position:absolute;left:20px;'
                 b'top:120px;width:200px;height:60px;display:block">Export</a>')
    w.server.route(APP_HOST, "/export.csv", lambda _r: (200, [
        ("Content-Type", "text/csv"),
        ("Content-Disposition", 'attachment; filename="contacts.csv"')], CSV))
    p, main, loaded = start_app(w)
    folder = os.path.join(w.home, "Downloads")  # a HOME without XDG folders
    first = os.path.join(folder, "contacts.csv")
    second = os.path.join(folder, "contacts (1).csv")

    main.click(loaded, "export")
    p.wait_stderr(r"downloaded .*/Downloads/contacts\.csv$")
    with open(first, "rb") as f:
        check(f.read() == CSV, "the first export's bytes differ")
    w.settle(1.0)  # the page repaints at its new height after the bar came
    w.screenshot_painted(main, "download-bar.png")
    # The row's buttons (by their mnemonics, while it is the only row) hand the saved file, then
    # its folder, to the user's own programs.
    main.key("alt+o")
    w.wait_opened(first)
    main.key("alt+s")
    w.wait_opened(folder)

    # The bar is below the page, so the page has not moved: the same layout still holds.
    main.click(loaded, "export")
    p.wait_stderr(r"downloaded .*/Downloads/contacts \(1\)\.csv$")
    with open(second, "rb") as f:
        check(f.read() == CSV, "the second export's bytes differ")
    with open(first, "rb") as f:
        check(f.read() == CSV, "the second export touched the first file")
    names = sorted(os.listdir(folder))
    check(names == ["contacts (1).csv", "contacts.csv"], "the download folder holds %s" % names)
    still_showing(w, main, loaded)


def cut_off_download_leaves_nothing_under_its_name(w):
    serve_app(w, b'<a data-e2e="export" href="/report.csv" style="position:absolute;left:20px;'
                 b'top:120px;width:200px;height:60px;display:block">Export</a>')
    # The server announces far more than it sends, then ends the connection.
    w.server.route(APP_HOST, "/report.csv", lambda _r: (200, [
        ("Content-Type", "text/csv"),
        ("Content-Disposition", 'attachment; filename="report.csv"'),
        ("Content-Length", str(len(CSV) * 1000))], CSV * 10))
    p, main, loaded = start_app(w)
    folder = os.path.join(w.home, "Downloads")

    main.click(loaded, "export")
    p.wait_stderr(r"download of report\.csv failed")
    w.settle(1.0)
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    # Neither the final name nor the engine's partial file stays behind.
    check(not any(n.startswith("report.csv") for n in names),
          "a cut-off download left files behind: %s" % names)
    w.screenshot_painted(main, "download-failed.png")
    still_showing(w, main, loaded)


# ---- the error page


def unresolvable_app_host_shows_error_page_until_the_network_returns(w):
    write_hosts(w, resolvable=False)
    w.mark_first_run_done()
    mark = w.server.mark()
    p = w.start()
    main = p.wait_window(MAIN_TITLE, timeout=30)
    p.wait_stderr(r"^pellora: https://app\.pellora\.com/ could not be shown \(dns\)", timeout=30)
    w.screenshot_painted(main, "error-page.png")
    check(not w.server.find(since=mark, host=APP_HOST), "the app host was reached")

    # The host resolves again, but nothing tells the program yet.
    write_hosts(w)
    w.settle(2.0)
    check(not w.server.find(since=mark, host=APP_HOST), "retried before the network came back")

    # A default route appearing in the test's own network is the network coming back.
    subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
    loaded = w.wait_loaded(since=mark, href=APP_URL, timeout=20)
    check(loaded.query["top"] == "1", "the app loaded outside the main window")
    still_showing(w, main, loaded)


def untrusted_certificate_shows_error_page_without_a_way_around(w):
    # The test's own certificate bundle without the run's authority: no fixture host is trusted.
    with open("/etc/ssl/certs/ca-certificates.crt", "rb") as f:
        bundle = f.read()
    with open("/etc/ssl/certs/ca-certificates.crt", "wb") as f:
        f.write(bundle[:bundle.rindex(b"-----BEGIN CERTIFICATE-----")])
    w.mark_first_run_done()
    p = w.start()
    main = p.wait_window(MAIN_TITLE, timeout=30)
    p.wait_stderr(r"^pellora: https://app\.pellora\.com/ could not be shown \(tls\)", timeout=30)
    w.screenshot_painted(main, "tls-error-page.png")
    # Neither the network coming back nor a retry gets past the certificate.
    mark = w.server.mark()
    subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
    main.key("ctrl+r")
    w.settle(3.0)
    check(not w.server.find(since=mark, host=APP_HOST, path="/"), "a page was served past an "
          "untrusted certificate")


# ---- crash recovery


def crashed_web_process_reloads_once_then_shows_error_page(w):
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    kill_web_processes(p)
    again = w.wait_loaded(since=mark, href=APP_URL, timeout=20)
    check(again.query["id"] != loaded.query["id"], "impossible: same document after a crash")
    still_showing(w, main, again)  # the page answers clicks: the window lives

    mark = w.server.mark()
    kill_web_processes(p)
    p.wait_stderr(r"again within a minute", timeout=20)
    p.wait_stderr(r"^pellora: https://app\.pellora\.com/ could not be shown \(crash\)")
    w.screenshot_painted(main, "crash-error-page.png")
    w.settle(2.0)
    check(not w.server.find(since=mark, beacon="loaded"), "the page was loaded after a second crash")

    # View > Reload brings the application back from the error page.
    mark = w.server.mark()
    main.key("ctrl+r")
    back = w.wait_loaded(since=mark, href=APP_URL)
    still_showing(w, main, back)


# ---- browser keys

KEYS_PAGE = (b'<p style="position:absolute;top:120px;left:20px">Invoices by Quetzalcoatl Ltd.</p>'
             b'<a data-e2e="next" href="/second" style="position:absolute;left:20px;top:200px;'
             b'width:200px;height:60px;display:block">next</a>'
             b'<script>'
             b'document.addEventListener("selectionchange", function () {'
             b'  var t = String(getSelection()); if (t) e2e.send("selection", {text: t}); });'
             b'addEventListener("pageshow", function (e) {'
             b'  e2e.send("shown", {persisted: e.persisted ? "1" : "0"}); });'
             b'</script>')


def browser_keys_find_go_back_reload_and_print(w):
    serve_app(w, KEYS_PAGE)
    p, main, loaded = start_app(w)

    # Ctrl+F opens the find bar; what is typed there is found and selected in the page.
    mark = w.server.mark()
    main.key("ctrl+f")
    w.x(["xdotool", "type", "--delay", "60", "quetzal"])
    w.server.wait_for(since=mark, beacon="selection", what="the find to select the word",
                      pred=lambda r: r.query.get("text", "").lower() == "quetzal")
    main.key("Escape")

    # Alt+Left goes back to the application page; Alt+Right forward again.
    mark = w.server.mark()
    main.click(loaded, "next")
    w.wait_loaded(since=mark, href=APP_URL + "second")
    mark = w.server.mark()
    main.key("alt+Left")
    w.server.wait_for(since=mark, beacon="shown", what="the app page to show again",
                      pred=lambda r: r.query.get("href") == APP_URL)
    mark = w.server.mark()
    main.key("alt+Right")
    w.server.wait_for(since=mark, what="the second page to show again",
                      pred=lambda r: r.beacon in ("loaded", "shown") and
                      r.query.get("href") == APP_URL + "second")

    # The mouse's back button (button 8) goes back too.
    mark = w.server.mark()
    x, y, width, height = main.geometry()
    main.click_screen(x + width // 2, y + height // 2, button=8)
    w.server.wait_for(since=mark, beacon="shown", what="the app page after the back button",
                      pred=lambda r: r.query.get("href") == APP_URL)
    mark = w.server.mark()
    main.key("alt+Right")
    w.server.wait_for(since=mark, what="the second page once more",
                      pred=lambda r: r.beacon in ("loaded", "shown") and
                      r.query.get("href") == APP_URL + "second")

    # F5 reloads the page.
    mark = w.server.mark()
    main.key("F5")
    w.wait_loaded(since=mark, href=APP_URL + "second")

    # Ctrl+P opens the print dialog.
    main.key("ctrl+p")
    dialog = p.wait_window("Print", timeout=20)
    w.screenshot(dialog, "print-dialog.png")
    dialog.key("Escape")
    window_gone(dialog, what="the print dialog to close")
    check(main.exists(), "the main window went away")


# ---- spelling

def red_pixels(w, shot, box):
    """How many pixels of the box (x, y, width, height, in the screenshot) are plainly red: the
    engine marks a misspelt word with a dotted red underline (its dots blend to a light red)."""
    x, y, width, height = box
    histogram = w.x(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                     "-depth", "8", "-format", "%c", "histogram:info:-"], timeout=30)
    count = 0
    for line in histogram.splitlines():
        # "   12: (230, 30, 25) #E61E19 srgb(...)"
        head, _, rest = line.partition(":")
        values = rest.strip().lstrip("(").split(")")[0].split(",")
        if len(values) < 3:
            continue
        r, g, b = (float(v) for v in values[:3])
        if r > 200 and r - g > 80 and r - b > 80:
            count += int(head.strip())
    return count


def misspelt_words_are_underlined_in_text_fields(w):
    serve_app(w, b'<textarea data-e2e="field" spellcheck="true" style="position:absolute;'
                 b'left:20px;top:120px;width:600px;height:80px;font:20px sans-serif"></textarea>')
    p, main, loaded = start_app(w)
    main.click(loaded, "field")
    sx, sy = main.page_point(loaded, "field")
    wx, wy, _, _ = main.geometry()
    box = (sx - wx - 300, sy - wy - 40, 600, 80)  # the field, in the window's screenshot

    w.x(["xdotool", "type", "--delay", "40", "This sentence is right "])
    w.settle(1.0)
    correct = red_pixels(w, w.screenshot_painted(main, "spelling-correct.png"), box)
    w.x(["xdotool", "type", "--delay", "40", "but thsi one qwrtzp "])
    wait_until(lambda: red_pixels(w, w.screenshot(main, "spelling-misspelt.png"), box) > correct + 20,
               10, "a red underline below the misspelt words")
    check(correct < 5, "correct words got %d red pixels" % correct)
    still_showing(w, main, loaded)

