#include <windows.h>

#include "base/wide_text.h"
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
  std::string name = base::to_utf8(description);
  LocalFree(description);
  return name;
}

std::string unknown_program_format_text() { return base::system_error_text(ERROR_BAD_EXE_FORMAT); }

void set_environment_variable(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(base::to_wide(name).c_str(), base::to_wide(value).c_str());
}

}  // namespace pellora::qel_update::test_system
