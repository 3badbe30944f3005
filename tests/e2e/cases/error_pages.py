"""The error page for hosts that answer too slowly or not at all, and for error statuses that come
without a page of their own."""

import socket
import threading
import time

from harness import APP_HOST, APP_URL, FIXTURE_HOSTS, MAIN_TITLE, check
from cases.common import start_app, still_showing

HTML = {"Content-Type": "text/html; charset=utf-8"}
SILENT_ADDRESS = "127.0.0.2"  # on lo, like every fixture address; only the app host goes here

# The program waits this long for a response to begin before it shows the error page, and then
# this long before it tries again by itself (the first time). With some slack for a slow machine.
RESPONSE_WAIT = 20
FIRST_RETRY = 10
SLACK = 6


def _app_page(text):
    return (b'<!doctype html><html><head><meta charset="utf-8"><title>errors fixture</title>'
            b'<script src="/__e2e/e2e.js"></script></head><body style="font:16px sans-serif">'
            b'<button data-e2e="probe" style="position:absolute;left:20px;top:20px;width:200px;'
            b'height:60px">probe</button><p style="margin-top:120px">' + text + b'</p></body></html>')


def _app_host_at(address):
    with open("/etc/hosts", "w") as f:
        f.write("127.0.0.1 localhost\n::1 localhost\n")
        for h in FIXTURE_HOSTS:
            f.write("%s %s\n" % (address if h == APP_HOST else "127.0.0.1", h))


class _SilentHost:
    """Accepts connections to the app host's address on port 443 and holds them without a byte
    until opened; from then on it relays every new connection to the fixture server."""

    def __init__(self):
        self.opened = threading.Event()
        self.accepted = 0
        self.held = []
        self.listener = socket.create_server((SILENT_ADDRESS, 443))
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            client, _ = self.listener.accept()
            self.accepted += 1
            if not self.opened.is_set():
                self.held.append(client)  # never read, never answered
                continue
            upstream = socket.create_connection(("127.0.0.1", 443))
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    @staticmethod
    def _pump(source, target):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                target.sendall(data)
        except OSError:
            pass
        finally:
            for s in (source, target):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


def _times_out_then_retries_by_itself(w, p, started, answers):
    """The error page for a host that does not answer comes within the bounded wait; once the host
    answers, the program loads the application again without being asked."""
    line = p.wait_stderr(r"^pellora: https://app\.pellora\.com/ could not be shown \(timeout\)",
                         timeout=RESPONSE_WAIT + SLACK)
    waited = time.monotonic() - started
    main = p.wait_window(MAIN_TITLE, timeout=5)
    w.screenshot_painted(main, "timeout-error-page.png")
    check("showing the error page" in line, "unexpected report: %s" % line)
    mark = w.server.mark()
    answers()
    loaded = w.wait_loaded(since=mark, href=APP_URL, timeout=FIRST_RETRY + SLACK)
    check(loaded.query["top"] == "1" and loaded.query["w"] == "1440",
          "the application loaded outside the main window")
    still_showing(w, main, loaded)
    return waited


def host_that_accepts_and_never_answers_shows_timeout_error_page(w):
    # The connection is taken, but not even the TLS handshake gets an answer.
    silent = _SilentHost()
    _app_host_at(SILENT_ADDRESS)
    w.server.route(APP_HOST, "/", lambda _r: (200, HTML, _app_page(b"back")))
    w.mark_first_run_done()
    started = time.monotonic()
    p = w.start()
    _times_out_then_retries_by_itself(w, p, started, silent.opened.set)
    check(silent.accepted >= 2, "the program did not connect again")


def host_that_completes_tls_and_never_answers_shows_timeout_error_page(w):
    # The fixture server makes the connection secure, reads the request and holds its answer.
    answer = threading.Event()

    def held(_request):
        answer.wait(50)
        return 200, HTML, _app_page(b"late")
    w.server.route(APP_HOST, "/", held)
    w.mark_first_run_done()
    started = time.monotonic()
    p = w.start()

    def answers():
        w.server.route(APP_HOST, "/", lambda _r: (200, HTML, _app_page(b"back")))
        answer.set()
    _times_out_then_retries_by_itself(w, p, started, answers)
    asked = [r for r in w.server.find(host=APP_HOST, path="/") if r.method == "GET"]
    check(len(asked) >= 2, "the program asked for the page %d times" % len(asked))


def empty_error_status_shows_error_page_and_own_error_body_is_shown(w):
    # Each answer in turn: the first comes at start, every later one after Try again (the error
    # page's button has the focus, so Enter presses it).
    w.mark_first_run_done()
    statuses = [500, 502, 503, 504, 404]
    current = {"status": statuses[0], "body": b""}
    w.server.route(APP_HOST, "/", lambda _r: (current["status"], HTML, current["body"]))
    p = w.start()
    main = p.wait_window(MAIN_TITLE, timeout=30)
    for i, status in enumerate(statuses):
        current["status"] = status
        if i:
            main.key("Return")
        p.wait_stderr(r"^pellora: https://app\.pellora\.com/ could not be shown \(status %d\)" %
                      status, timeout=15)
        if i == 0:
            w.screenshot_painted(main, "status-error-page.png")

    # A page that sends its own error body is shown as sent.
    current["status"], current["body"] = 503, _app_page(b"Down for maintenance")
    mark = w.server.mark()
    main.key("Return")
    loaded = w.wait_loaded(since=mark, href=APP_URL)
    still_showing(w, main, loaded)
    reports = [line for line in p.stderr_lines if "could not be shown" in line]
    check(len(reports) == len(statuses), "error pages shown: %s" % reports)


def slow_answer_to_a_link_from_a_shown_page_is_still_taken(w):
    # An export the server takes longer than the wait to make: the page stays while it is made,
    # and the file comes as a download, not as an error page.
    link = (b'<a data-e2e="export" href="/slow-export.csv" style="position:absolute;left:20px;'
            b'top:200px;width:200px;height:60px;display:block">Export</a>')
    w.server.route(APP_HOST, "/", lambda _r: (200, HTML, _app_page(b"ledger" + link)))

    def slow(_request):
        time.sleep(RESPONSE_WAIT + 5)
        return 200, [("Content-Type", "text/csv"),
                     ("Content-Disposition", 'attachment; filename="ledger.csv"')], b"id\n1\n"
    w.server.route(APP_HOST, "/slow-export.csv", slow)
    p, main, loaded = start_app(w)
    main.click(loaded, "export")
    p.wait_stderr(r"downloaded .*/Downloads/ledger\.csv$", timeout=RESPONSE_WAIT + 5 + SLACK)
    check(not [line for line in p.stderr_lines if "could not be shown" in line],
          "an error page was shown for a slow answer")
    still_showing(w, main, loaded)
