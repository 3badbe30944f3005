"""Connections to the application's back ends, opened by the engine while the application's page
loads, before the page asks for them."""

from harness import check, wait_until
from cases.common import start_app

BACKEND_HOSTS = ["qzkvmfbnxrtplwhcdyoe.supabase.co", "hbnrtyuqweopaslkdjfg.supabase.co"]


def backend_hosts_connected_while_app_page_loads(w):
    since = len(w.server.handshakes)
    _, _, loaded = start_app(w)

    def first_handshakes():
        seen = {}
        for at, name in w.server.handshakes[since:]:
            seen.setdefault(name, at)
        return seen if all(h in seen for h in BACKEND_HOSTS) else None

    seen = wait_until(first_handshakes, 10, "TLS handshakes with %s (saw %s)" % (
        BACKEND_HOSTS, sorted({n for _, n in w.server.handshakes[since:]})))
    for host in BACKEND_HOSTS:
        check(seen[host] <= loaded.time,
              "the connection to %s began only after the page's load event" % host)
        # A warmed connection carries no request of its own: the fixture page never calls them.
        check(not w.server.find(host=host), "%s received requests: %s" % (
            host, w.server.find(host=host)))
