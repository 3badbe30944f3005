"""Server redirects of a window's own loads are judged by the window's rules, hop by hop."""

from harness import APP_HOST, check
from cases.common import no_document_loaded, open_signin_popup, start_app, still_showing

HTML = {"Content-Type": "text/html; charset=utf-8"}
CODES = (301, 302, 307)
SIGNIN_HOST = "accounts.google.com"


def redirect_to(code, target):
    return lambda _r: (code, {"Location": target}, b"")


def fixture_page(body):
    return (b'<!doctype html><html><head><meta charset="utf-8"><title>redirect fixture</title>'
            b'<script src="/__e2e/e2e.js"></script><style>a, button { position: absolute;'
            b' display: block; width: 200px; height: 60px; } iframe { position: absolute;'
            b' left: 20px; top: 400px; width: 400px; height: 100px; }</style></head><body>'
            b'<button data-e2e="probe" style="left:20px;top:20px">probe</button>' + body +
            b'</body></html>')


def links(host, paths):
    """Links two to a row (a pop-up is narrow), each named by its path's last part, to the
    addresses of `host`."""
    return b"".join(b'<a data-e2e="%s" href="https://%s%s" style="left:%dpx;top:%dpx">%s</a>' %
                    (path.rsplit("/", 1)[1].encode(), host.encode(), path.encode(),
                     20 + 240 * (i % 2), 100 + 80 * (i // 2), path.encode())
                    for i, path in enumerate(paths))


def refused_hop(w, window, loaded, element, host, path, mark):
    """The window asked for https://host/path, which redirects to http:// (maybe after other
    hops): the window keeps `loaded` and nothing went out over http."""
    w.server.wait_for(since=mark, host=host, path=path, what="the redirecting address %s" % path)
    w.settle(1.0)
    check(window.exists(), "the window closed on the refused redirect of %s" % element)
    still_showing(w, window, loaded)
    plain = w.server.find(since=mark, port=80)
    check(plain == [], "the redirect of %s to http was followed: %s" % (element, plain))
    no_document_loaded(w, mark, "the redirect of %s to http had to be refused" % element)


def main_window_refuses_redirects_to_http(w):
    """Admitted https addresses redirect to http:// with each code, and one after an https hop
    through a sibling host: the main window stays on its page, nothing is fetched over http, and
    nothing is handed to the default handler."""
    paths = ["/redirect-%d" % code for code in CODES] + ["/chain"]
    w.server.route(APP_HOST, "/", lambda _r: (200, HTML, fixture_page(links(APP_HOST, paths))))
    for code in CODES:
        w.server.route(APP_HOST, "/redirect-%d" % code,
                       redirect_to(code, "http://%s/plain-%d" % (APP_HOST, code)))
    w.server.route(APP_HOST, "/chain", redirect_to(302, "https://pellora.com/hop"))
    w.server.route("pellora.com", "/hop", redirect_to(301, "http://www.example.org/plain"))
    p, main, loaded = start_app(w)
    for path in paths:
        element = path.rsplit("/", 1)[1]
        mark = w.server.mark()
        main.click(loaded, element)
        refused_hop(w, main, loaded, element, APP_HOST, path, mark)
    check(w.server.find(host="pellora.com", path="/hop"), "the https hop was never requested")
    check(w.opened() == [], "a redirect handed %s to the default handler" % w.opened())


def start_address_redirecting_to_http_shows_the_error_page(w):
    """Nothing shows yet when the start address redirects to http://: the window shows our error
    page, and no plaintext page is fetched."""
    w.server.route(APP_HOST, "/", redirect_to(302, "http://%s/" % APP_HOST))
    w.mark_first_run_done()
    mark = w.server.mark()
    p = w.start()
    p.wait_window(timeout=30)
    w.server.wait_for(since=mark, host=APP_HOST, path="/", what="the start address")
    p.wait_stderr(r"https://%s/ could not be shown \(other\); showing the error page" % APP_HOST,
                  timeout=20)
    w.settle(1.0)
    check(w.server.find(since=mark, port=80) == [], "the redirect to http was followed")
    no_document_loaded(w, mark, "the start address redirected to http")


def popup_refuses_redirects_to_http_and_keeps_its_page(w):
    """In a sign-in pop-up, admitted sign-in addresses redirect to http:// (the sign-in host's and
    the application host's) and to an https host the pop-up may not show: the pop-up keeps its
    sign-in page, which still answers, instead of the engine's error text."""
    paths = ["/o/redirect-%d" % code for code in CODES] + ["/o/to-app", "/o/to-foreign"]
    w.server.route(SIGNIN_HOST, "/o/signin", lambda _r: (200, HTML, fixture_page(
        links(SIGNIN_HOST, paths) + b'<iframe src="/o/frame"></iframe>')))
    for code in CODES:
        w.server.route(SIGNIN_HOST, "/o/redirect-%d" % code,
                       redirect_to(code, "http://%s/plain-%d" % (SIGNIN_HOST, code)))
    w.server.route(SIGNIN_HOST, "/o/to-app", redirect_to(302, "http://%s/done?x=1" % APP_HOST))
    w.server.route(SIGNIN_HOST, "/o/to-foreign",
                   redirect_to(302, "https://www.example.org/from-popup"))
    p, main, loaded = start_app(w)
    popup, page = open_signin_popup(w, p, main, loaded)
    for path in paths:
        element = path.rsplit("/", 1)[1]
        mark = w.server.mark()
        popup.click(page, element)
        refused_hop(w, popup, page, element, SIGNIN_HOST, path, mark)
    check(w.server.find(host="www.example.org") == [], "the pop-up reached the foreign host")
    check(w.opened() == [], "a redirect handed %s to the default handler" % w.opened())
    still_showing(w, main, loaded)
