#include <cstdio>
#include <cstdlib>

#include "shell/run.h"

// When run() returns, the exit handling is done: the window state is saved and a pending update
// has been started. Threads may still be inside a transfer (the update thread, the HTTP
// facility's workers); they must not meet the static destructors of the libraries they are using,
// so the process ends here, with its output flushed, without running them.
int main() {
  const int status = pellora::shell::run();
  std::fflush(nullptr);
  std::_Exit(status);
}
