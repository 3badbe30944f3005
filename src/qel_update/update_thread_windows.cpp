#include <windows.h>

#include "platform/updater/launch.h"
#include "qel_update/update_thread.h"

namespace pellora::qel_update {

// THREAD_PRIORITY_IDLE: the thread runs only when no other thread of normal priority is ready.
// SetThreadDescription is looked up: the build's headers do not declare it, and a system without
// it simply leaves the thread unnamed.
void prepare_update_thread() {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set_description) set_description(GetCurrentThread(), L"qel-update");
  }
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  // The installer an earlier update started has ended by now, or keeps its file until it has.
  platform::updater::remove_leftover_installers();
}

}  // namespace pellora::qel_update
