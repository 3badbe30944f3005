#pragma once
// How the update loop's thread is set up, the one part of the loop that differs per system.

namespace pellora::qel_update {

// Called first on the update thread: names it "qel-update" for debuggers and process lists and
// puts it at the lowest CPU priority the system grants. The first pass starts at once, while the
// first page is loading, and its TLS set-up alone takes tens of milliseconds of CPU; at idle
// priority the page load never waits for it, and the pass itself mostly waits on the network.
// On Windows it also removes the installer files earlier updates left behind.
void prepare_update_thread();

}  // namespace pellora::qel_update
