"""The script bridge in real windows: who may call which native command, seen from outside.

Local pages come from the bridge test edition (tests/fixtures/editions/local-bridge.json, program
"local-bridge"): its main window shows pellora://localhost/index.html, a second window labelled
"Main" shows second.html. Pages run their calls on load and send the results as one report to
the fixture host www.example.org; the tests compare them with what the permission table and the
facilities must answer.
"""

import json

from harness import APP_URL, MAIN_TITLE, check, wait_until
from cases.common import start_app, still_showing

LOCAL_PROGRAM = "local-bridge"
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


def start_local(w):
    w.mark_first_run_done()
    p = w.start(LOCAL_PROGRAM)
    p.wait_window(MAIN_TITLE, timeout=30)
    return p


def local_content_in_main_is_admitted_with_scopes(w):
    mark = w.server.mark()
    start_local(w)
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


def frames_and_other_windows_are_not_local_main(w):
    mark = w.server.mark()
    start_local(w)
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
