"""The harness proves itself without the program: TLS fixtures, the X display and real input,
and the fake default handler reached through GIO."""

import os
import subprocess

from harness import APP_HOST, TestFailure, check, wait_until


def fixture_server_over_tls(w):
    # curl trusts the mounted bundle with no option of its own, like the program's TLS stack.
    mark = w.server.mark()
    out = subprocess.run(["curl", "-sS", "--max-time", "10", "https://%s/__e2e/e2e.js" % APP_HOST],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=15)
    check(out.returncode == 0, "curl failed: %s" % out.stderr.decode())
    check(b"sendBeacon" in out.stdout, "the common page script was not served")
    r = w.server.wait_for(since=mark, host=APP_HOST, path="/__e2e/e2e.js", timeout=5)
    check(r.port == 443 and r.method == "GET", "unexpected request %r" % r)

    # Each host gets its own certificate, picked by SNI and chained to the run's authority.
    for host in ("accounts.google.com", "qzkvmfbnxrtplwhcdyoe.supabase.co", "www.example.org"):
        res = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:443", "-servername",
                              host, "-verify_hostname", host, "-verify_return_error",
                              "-CAfile", w.ca_pem, "-brief"], input=b"", stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=15)
        text = res.stdout.decode()
        check(res.returncode == 0 and "Verification: OK" in text,
              "TLS for %s did not verify:\n%s" % (host, text))
        check("CN = %s" % host in text, "wrong certificate for %s:\n%s" % (host, text))

    # A page of a fixture host, a generic page for a path without a file, a redirect, port 80.
    page = subprocess.run(["curl", "-sS", "-o", "/dev/null", "-w", "%{http_code} %{redirect_url}",
                           "https://accounts.google.com/__e2e-redirect?to=https%3A%2F%2Fapp."
                           "pellora.com%2Fdone%3Fx%3D1%23frag"], stdout=subprocess.PIPE,
                          timeout=15).stdout.decode()
    check(page == "302 https://app.pellora.com/done?x=1#frag", "redirect answered %r" % page)
    mark = w.server.mark()
    subprocess.run(["curl", "-sS", "-o", "/dev/null", "http://www.example.org/plain"],
                   timeout=15, check=True)
    w.server.wait_for(since=mark, port=80, host="www.example.org", path="/plain", timeout=5)
    # Nothing leaves the sandbox: a real outside name does not resolve.
    res = subprocess.run(["curl", "-sS", "--max-time", "5", "https://debian.org/"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=15)
    check(res.returncode != 0, "a host outside the fixtures was reachable")


def x_display_and_real_clicks(w):
    # xmessage is a trivial X client: a real click on its button ends it with status 0.
    proc = subprocess.Popen(["xmessage", "-name", "e2e-probe", "-title", "e2e probe",
                             "-geometry", "+200+150", "-buttons", "okay:0", "hello"],
                            env=w.x_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        from harness import XWindow

        def find():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^e2e probe$"],
                                 env=w.x_env(), stdout=subprocess.PIPE).stdout.split()
            return int(out[0]) if out else None
        win = XWindow(w, wait_until(find, 10, "the xmessage window"))
        x, y, width, height = win.geometry()
        check((x, y) == (200, 150), "xmessage at %s" % ((x, y),))
        w.screenshot(win, "harness-selftest-xmessage.png")
        check(os.path.getsize(os.path.join(w.screenshots, "harness-selftest-xmessage.png")) > 0,
              "empty screenshot")
        # The button sits at the bottom left of the window.
        win.click_screen(x + 20, y + height - 12)
        try:
            code = proc.wait(10)
        except subprocess.TimeoutExpired:
            raise TestFailure("the click did not reach xmessage's button")
        check(code == 0, "xmessage ended with %s" % code)
    finally:
        if proc.poll() is None:
            proc.kill()


def default_handler_through_gio(w):
    env = w.program_env()
    for address in ("https://www.example.org/path?q=1#f", "mailto:someone@example.org?subject=Hi",
                    "http://www.example.org/insecure"):
        subprocess.run(["gio", "open", address], env=env, check=True, timeout=15)
        w.wait_opened(address, timeout=10)
    check(w.server.find(host="www.example.org") == [],
          "the fake handler must only record, never fetch")
