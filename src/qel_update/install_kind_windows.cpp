#include <windows.h>

#include <string>

#include "base/wide_text.h"
#include "qel_update/install_kind.h"

namespace pellora::qel_update {

// No package manager installs the Windows program: every copy was put there by the per-user
// installer, which the update replaces it with. The path (never under "/") keeps the
// self-install route.
ExecutableFacts running_executable() {
  ExecutableFacts facts;
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return facts;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  facts.path = base::to_utf8(path);
  return facts;
}

}  // namespace pellora::qel_update
