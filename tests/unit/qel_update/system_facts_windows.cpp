#include <windows.h>

#include "platform/win32/wide_text.h"
#include "system_facts.h"

namespace pellora::qel_update::test_system {

// GetThreadDescription is looked up, as the build's headers do not declare it.
std::string current_thread_name() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto get_description = reinterpret_cast<GetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetThreadDescription")));
  PWSTR description = nullptr;
  if (!get_description || FAILED(get_description(GetCurrentThread(), &description))) return "";
  std::string name = platform::win32::to_utf8(description);
  LocalFree(description);
  return name;
}

std::string unknown_program_format_text() {
  return platform::win32::system_error_text(ERROR_BAD_EXE_FORMAT);
}

void set_environment_variable(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(platform::win32::to_wide(name).c_str(),
                          platform::win32::to_wide(value).c_str());
}

}  // namespace pellora::qel_update::test_system
