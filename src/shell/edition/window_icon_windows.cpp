#include "platform/module_icon.h"
#include "shell/context.h"

namespace pellora::shell {

// The program's own icon group, at the system's icon size; absent (and nothing said) when it
// cannot be loaded.
std::optional<platform::RgbaImage> load_default_window_icon() {
  return platform::load_module_icon();
}

}  // namespace pellora::shell
