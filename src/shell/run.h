#pragma once

namespace pellora::shell {

// The single entry of the shell: creates the context, assembles and builds the application and
// runs the event loop. Returns the process exit status when the loop ends.
int run();

}  // namespace pellora::shell
