"""The script bridge in real windows: who may call which native command, seen from outside.

Local pages come from the bridge test edition (tests/fixtures/editions/local-bridge.json, program
"local-bridge"): its main window shows pellora://localhost/index.html, a second window labelled
"Main" shows second.html. Pages run their calls on load and send the results as one report to
the fixture host www.example.org; the tests compare them with what the permission table and the
facilities must answer.
"""

import base64
import json
import os
import re
import subprocess

from harness import APP_HOST, APP_URL, FEED_HOST, HERE, MAIN_TITLE, POPUP_TITLE, check
from cases.common import no_document_loaded, start_app, still_showing

LOCAL_PROGRAM = "local-bridge"
# The release program with the test editions' update signing key, so a test can offer an update.
REMOTE_PROGRAM = "remote-bridge"
UPDATE_KEY = os.path.join(HERE, "..", "fixtures", "editions", "local-bridge-update.key")
PAGES = os.path.join(HERE, "pages")
NONE = {"state": "none", "version": None}


def acl(cmd):
    return {"error": "Command %s not allowed by ACL" % cmd}


def report(w, source, since=0, timeout=20):
    r = w.server.wait_for(since=since, beacon="bridge-report", timeout=timeout,
                          what="the bridge report of %s" % source,
                          pred=lambda r: r.query.get("from") == source)
    return json.loads(r.body.decode())


def expect(results, wanted, where):
    for name, want in wanted.items():
        got = results.get(name)
        check(got == want, "%s: %s answered %r, expected %r" % (where, name, got, want))


def _start_local(w):
    w.mark_first_run_done()
    p = w.start(LOCAL_PROGRAM)
    p.wait_window(MAIN_TITLE, timeout=30)
    return p


def local_content_in_main_is_admitted_with_scopes(w):
    mark = w.server.mark()
    _start_local(w)
    main = report(w, "main", since=mark)
    expect(main, {
        "version": {"ok": "1.0.1"},
        "name": {"ok": "Pellora"},
        "title": {"ok": "Pellora"},
        # The shell's own command answers from local content; names are exact.
        "status": {"ok": NONE},
        "status-case": {"error": "Command qel_update_Status not found"},
        "status-blank": {"error": "Command qel_update_status  not found"},
        # No grant exists for the updater or the window-state facility.
        "updater-check": acl("plugin:updater|check"),
        "updater-install": acl("plugin:updater|download_and_install"),
        "window-state-save": acl("plugin:window-state|save_window_state"),
        "window-state-restore": acl("plugin:window-state|restore_state"),
        "tray": {"error": "Command plugin:tray|new is not supported on this platform"},
        # The opener: https and mailto only.
        "open-mailto": {"ok": None},
        "open-tel": {"error": "Not allowed to open url tel:+4930123456"},
        "open-http": {"error": "Not allowed to open url http://www.example.org/plain"},
        # HTTP: groups A and B over https, nothing else, and no redirect out of them.
        "fetch-foreign": {"error": "url not allowed on the configured scope: "
                                   "https://www.example.org/bridge-api?n=3"},
        "fetch-http": {"error": "url not allowed on the configured scope: "
                                "http://app.pellora.com/bridge-api?n=4"},
        "fetch-redirect": {"error": "url not allowed on the configured scope: "
                                    "https://www.example.org/bridge-leak?n=5"},
        "ping": {"ok": None},
    }, "local content in main")
    for name, host, target in (("fetch-app", "app.pellora.com", "/bridge-api?n=1"),
                               ("fetch-group-b", "app.tendrel.com", "/bridge-api?n=2")):
        got = main.get(name, {}).get("ok")
        check(got and got["status"] == 200 and got["url"] == "https://%s%s" % (host, target),
              "%s answered %r" % (name, main.get(name)))
        check(host + "/bridge-api" in got["body"], "%s read the wrong body" % name)
        sent = w.server.find(since=mark, host=host, target=target, port=443)
        check(len(sent) == 1, "%s reached the server %d times" % (name, len(sent)))
    # What the scope refused never left the program; the redirect's target was not followed.
    check(w.server.find(since=mark, host="www.example.org", path="/bridge-api") == [],
          "a refused address was requested")
    check(w.server.find(since=mark, port=80) == [], "plain http was requested")
    check(len(w.server.find(since=mark, host="app.pellora.com", path="/__e2e-redirect")) == 1,
          "the allowed first hop of the redirect was not requested")
    check(w.server.find(since=mark, path="/bridge-leak") == [], "the redirect was followed")
    w.wait_opened("mailto:team@pellora.com?subject=Bridge")
    # The event sent to "main" through the bridge reached the listener registered through it.
    ping = report(w, "main-ping", since=mark)
    check(ping == {"payload": {"n": 7}}, "the event arrived as %r" % ping)
    w.settle(1.0)
    check(w.opened() == ["mailto:team@pellora.com?subject=Bridge"],
          "the default handler received %s" % w.opened())


def refusals_are_told_apart_in_the_debug_log(w):
    """The page reads only a refusal's text; with PELLORA_DEBUG set, the log line of each refused
    call also says what kind of refusal it was."""
    mark = w.server.mark()
    w.mark_first_run_done()
    p = w.start(LOCAL_PROGRAM, {"PELLORA_DEBUG": "1"})
    p.wait_window(MAIN_TITLE, timeout=30)
    report(w, "main", since=mark)
    for kind, text in (
            ("not found", "Command qel_update_Status not found"),
            ("not allowed", "Command plugin:updater|check not allowed by ACL"),
            ("not allowed", "Not allowed to open url tel:+4930123456"),
            ("unsupported", "Command plugin:tray|new is not supported on this platform")):
        p.wait_stderr("^" + re.escape("pellora debug: bridge call %s: %s" % (kind, text)) + "$",
                      timeout=5)


def frames_and_other_windows_are_not_local_main(w):
    mark = w.server.mark()
    _start_local(w)
    # Frames inside the local page carry their own origin: a data: document's and a sandboxed
    # document's are opaque, and such frames cannot call at all, neither through the entry point
    # nor by a hand-made request.
    for source in ("data-frame", "sandboxed"):
        frame = report(w, source, since=mark)
        for how in ("entry", "by-hand"):
            got = frame.get(how, {})
            check("error" in got, "the %s's %s call was answered: %r" % (source, how, got))
    # Local content in the window labelled "Main" is refused every facility command, but may ask
    # whether an update waits.
    second = report(w, "Main", since=mark)
    expect(second, {"version": acl("plugin:app|version"), "listen": acl("plugin:event|listen"),
                    "open-mailto": acl("plugin:opener|open_url"),
                    "fetch": acl("plugin:http|fetch"), "status": {"ok": NONE}},
           "local content in the window Main")


# ---------------------------------------------------------------------------------------------
# Remote content


def page(host, name):
    with open(os.path.join(PAGES, host, name), "rb") as f:
        body = f.read()
    return lambda request: (200, {"Content-Type": "text/html; charset=utf-8"}, body)


def _serve_probe(w):
    """The hosted application's start page becomes the bridge probe."""
    w.server.route(APP_HOST, "/", page(APP_HOST, "bridge-probe.html"))


REMOTE_REFUSALS = {
    "version": acl("plugin:app|version"),
    "status": acl("qel_update_status"),
    "listen": acl("plugin:event|listen"),
    "emit": acl("plugin:event|emit"),
    "updater-check": acl("plugin:updater|check"),
    "window-state-save": acl("plugin:window-state|save_window_state"),
    "open": acl("plugin:opener|open_url"),
    "fetch": acl("plugin:http|fetch"),
    # Remote content is not even given the entry point; it called the bridge by hand.
    "entry": False,
}


def hosted_app_is_refused_every_command(w):
    _serve_probe(w)
    mark = w.server.mark()
    p, main, loaded = start_app(w)
    expect(report(w, "remote-main", since=mark), REMOTE_REFUSALS, "the hosted application")
    # A frame of another origin inside it fares no better.
    expect(report(w, "foreign-frame", since=mark),
           {"version": acl("plugin:app|version"), "status": acl("qel_update_status"),
            "open": acl("plugin:opener|open_url"), "entry": False},
           "a foreign frame in the hosted application")
    w.settle(1.0)
    check(w.opened() == [], "the default handler received %s" % w.opened())
    check(w.server.find(since=mark, path="/api") == [], "a refused fetch was sent")


def hosted_app_ctrl_click_is_prevented_and_opens_nothing(w):
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    main.click(loaded, "foreign", modifiers=("ctrl",))
    click = w.server.wait_for(since=mark, beacon="click", what="the ctrl-click",
                              pred=lambda r: r.query.get("target") == "foreign")
    check(click.query["ctrl"] == "1" and click.query["prevented"] == "1",
          "the ctrl-click was not prevented by the opener's page script: %r" % click.query)
    still_showing(w, main, loaded)
    w.settle()
    check(w.opened() == [], "the ctrl-clicked link was opened: %s" % w.opened())
    no_document_loaded(w, mark, "the ctrl-clicked link had to go nowhere")
    check(w.server.find(since=mark, host="www.example.org") == [],
          "the ctrl-clicked address was fetched")


def signin_popup_is_refused(w):
    _serve_probe(w)
    w.server.route("accounts.google.com", "/o/signin",
                   page("accounts.google.com", os.path.join("o", "bridge-signin.html")))
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    main.click(loaded, "open-signin")
    p.wait_window(POPUP_TITLE, timeout=15)
    expect(report(w, "signin-popup", since=mark),
           {"version": acl("plugin:app|version"), "status": acl("qel_update_status"),
            "title": acl("plugin:window|title"), "entry": False}, "a remote page in a sign-in pop-up")


# ---------------------------------------------------------------------------------------------
# Update status and the "qel-update" event


def serve_update(w, after, version="9.9.9"):
    """A signed release on the update feed's host, signed with the test editions' key. The feed
    answers once the page has reported `after`, so its listener is in place before the event."""
    folder = os.path.join(w.run, "update")
    os.makedirs(folder, exist_ok=True)
    installer = os.path.join(folder, "pellora-%s.bin" % version)
    with open(installer, "wb") as f:
        f.write(b"#!/bin/sh\nexit 0\n")
    # The trusted comment tools/make-feed writes: the program installs only the release it names.
    comment = "version:%s platform:linux-x86_64-bin,linux-x86_64 file:%s" % (
        version, os.path.basename(installer))
    subprocess.run(["minisign", "-S", "-s", UPDATE_KEY, "-m", installer, "-x",
                    installer + ".minisig", "-t", comment],
                   check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    with open(installer, "rb") as f:
        payload = f.read()
    with open(installer + ".minisig", "rb") as f:
        signature = base64.b64encode(f.read()).decode()
    path = "/orvane-desktop/pellora-%s.bin" % version
    feed = json.dumps({"version": version, "notes": "bridge test",
                       "pub_date": "2026-12-01T00:00:00Z",
                       "url": "https://%s%s" % (FEED_HOST, path),
                       "signature": signature}).encode()

    def answer_feed(request):
        try:
            report(w, after, timeout=30)
        except Exception:
            pass  # the test itself reports the missing page
        return 200, {"Content-Type": "application/json"}, feed

    w.server.route(FEED_HOST, "/orvane-desktop/latest.json", answer_feed)
    w.server.route(FEED_HOST, path,
                   lambda r: (200, {"Content-Type": "application/octet-stream"}, payload))


def update_status_turns_ready_and_main_hears_the_event(w):
    serve_update(w, after="main")
    mark = w.server.mark()
    p = _start_local(w)
    # The local page asked before the download finished, or after: either way the event and a
    # later status call tell it the version that waits.
    event = report(w, "main-qel-update", since=mark)
    check(event == {"event": "qel-update", "payload": {"state": "ready", "version": "9.9.9"}},
          "the local page received %r" % event)
    after = report(w, "main-status-after-update", since=mark)
    check(after == {"status": {"state": "ready", "version": "9.9.9"}},
          "the status after the event was %r" % after)
    # Local content in another window asks too, and the answer does not consume the update.
    second = report(w, "Main-ready", since=mark)
    check(second == {"status": {"state": "ready", "version": "9.9.9"}},
          "the window Main saw %r" % second)
    p.wait_stderr(r"^qel-update: 9\.9\.9 downloaded")


def hosted_app_hears_no_event(w):
    _serve_probe(w)
    serve_update(w, after="remote-main")
    mark = w.server.mark()
    p, main, loaded = start_app(w, REMOTE_PROGRAM)
    expect(report(w, "remote-main", since=mark), REMOTE_REFUSALS, "the hosted application")
    p.wait_stderr(r"^qel-update: 9\.9\.9 downloaded", timeout=30)
    still_showing(w, main, loaded)
    w.settle()
    check(w.server.find(since=mark, beacon="bridge-report",
                        pred=lambda r: r.query.get("from") == "remote-event") == [],
          "the shell's event reached the hosted application")


DEEP_PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>deep call</title>
<script src="/__e2e/e2e.js"></script></head><body>
<button data-e2e="probe" style="position:absolute;left:20px;top:20px;width:200px;height:60px">
probe</button>
%s<script>window.e2eDeepFrom = "%s";</script><script src="/__e2e/deep-call.js"></script>
</body></html>"""


def deeply_nested_calls_are_refused_and_the_program_lives(w):
    """A 600 KB call nested 300,000 deep, from the hosted application and from a frame of another
    origin in it: refused before its body is read, and the program goes on answering input."""
    frame = b'<iframe src="https://www.example.org/deep-frame" style="position:absolute;top:200px">'
    for host, path, inner, source in ((APP_HOST, "/", frame + b"</iframe>", b"deep-main"),
                                      ("www.example.org", "/deep-frame", b"", b"deep-frame")):
        w.server.route(host, path, lambda _r, i=inner, s=source: (
            200, {"Content-Type": "text/html; charset=utf-8"}, DEEP_PAGE % (i, s)))
    mark = w.server.mark()
    p, main, loaded = start_app(w)
    for source in ("deep-main", "deep-frame"):
        answer = report(w, source, since=mark)
        check(answer == {"status": 400, "text": "Command plugin:app|version not allowed by ACL"},
              "%s: the bridge answered %r" % (source, answer))
    still_showing(w, main, loaded)
    check(p.proc.poll() is None, "the program ended")
