#pragma once
// Whether this copy of the program can replace itself with a downloaded installer, or belongs to
// the system's package manager (installed from the .deb under /usr, or owned by another user),
// in which case starting the per-user installer would only fail or install a second copy.
#include <functional>
#include <string>
#include <string_view>

namespace pellora::qel_update {

enum class UpdateRoute {
  self_install,     // the per-user installer replaces this copy on quit
  package_manager,  // updates come through the package manager; nothing is downloaded
};

// What the decision reads about the running program.
struct ExecutableFacts {
  std::string path;    // the executable's resolved absolute path; empty when unknown
  unsigned owner = 0;  // the file's owner
  unsigned user = 0;   // the effective user running it
};

// Pure decision: a program under /usr (where packages put it) or owned by someone other than
// the user running it cannot replace itself. Unknown facts keep the self-install route, so a
// copy that cannot be examined behaves as before and the installer reports what goes wrong.
UpdateRoute update_route(const ExecutableFacts& facts);

// The facts of the running process (/proc/self/exe and its owner).
ExecutableFacts running_executable();

// The one line a package-managed copy writes when it finds a newer release.
std::string package_manager_notice(std::string_view version);

// The update pass's question before it downloads release `version`: true when this copy leaves
// updates to the package manager. The first such answer in a process writes the notice; later
// ones (the pass repeats every few hours) stay silent.
bool update_is_left_to_package_manager(std::string_view version,
                                       const std::function<void(std::string_view)>& write_line);

}  // namespace pellora::qel_update
