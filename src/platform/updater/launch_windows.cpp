#include <windows.h>

#include <sodium.h>

#include <string>

#include "base/wide_text.h"
#include "platform/updater/feed.h"
#include "platform/updater/installer_command.h"
#include "platform/updater/launch.h"

namespace pellora::platform::updater {
namespace {

using base::system_error_text;
using base::to_utf8;
using base::to_wide;

// Every installer this updater writes is named so; nothing else in the folder is ever touched.
constexpr std::wstring_view INSTALLER_PREFIX = L"pellora-update-";

std::wstring temp_folder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return {};
  return std::wstring(buffer, n);
}

std::wstring system_folder() {
  wchar_t buffer[MAX_PATH];
  UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::wstring(buffer, n);
}

// A name nobody can guess or plant beforehand: 128 random bits. CREATE_NEW refuses a file that
// exists all the same, so the installer is never written into someone else's file.
std::wstring unpredictable_name(std::string_view kind) {
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  char hex[sizeof random * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  return std::wstring(INSTALLER_PREFIX) + to_wide(hex) + (kind == "msi" ? L".msi" : L".exe");
}

Status write_new_file(const std::wstring& path, std::span<const std::uint8_t> bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(system_error_text(GetLastError()));
  std::size_t done = 0;
  DWORD error = 0;
  while (done < bytes.size() && error == 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    done += written;
  }
  if (error == 0 && !FlushFileBuffers(file)) error = GetLastError();
  CloseHandle(file);
  if (error != 0) {
    DeleteFileW(path.c_str());
    return fail(system_error_text(error));
  }
  return ok();
}

// "pellora-update-" followed by 32 lowercase hex digits and ".exe" or ".msi", and nothing else.
bool is_installer_name(std::wstring_view name) {
  constexpr std::size_t HEX_DIGITS = 32;
  if (name.size() != INSTALLER_PREFIX.size() + HEX_DIGITS + 4) return false;
  if (name.substr(0, INSTALLER_PREFIX.size()) != INSTALLER_PREFIX) return false;
  for (wchar_t c : name.substr(INSTALLER_PREFIX.size(), HEX_DIGITS)) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  const std::wstring_view extension = name.substr(name.size() - 4);
  return extension == L".exe" || extension == L".msi";
}

}  // namespace

std::size_t remove_leftover_installers() {
  const std::wstring folder = temp_folder();
  if (folder.empty()) return 0;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + std::wstring(INSTALLER_PREFIX) + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  std::size_t removed = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!is_installer_name(found.cFileName)) continue;
    if (DeleteFileW((folder + found.cFileName).c_str())) ++removed;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

Status start_installer(std::span<const std::uint8_t> program, std::string_view install_mode) {
  if (sodium_init() < 0) return fail("could not write the installer: no random source");
  std::wstring folder = temp_folder();
  if (folder.empty()) return fail("could not write the installer: no temporary folder");
  std::wstring path = folder + unpredictable_name(INSTALLER_KIND);
  if (auto written = write_new_file(path, program); !written)
    return fail("could not write the installer to " + to_utf8(path) + ": " + written.error());

  // msiexec from the system folder by its full path, never looked up on the search path.
  InstallerCommand command = windows_installer_command(INSTALLER_KIND, install_mode, to_utf8(path),
                                                       to_utf8(system_folder() + L"\\msiexec.exe"));
  std::wstring application = to_wide(command.program);
  std::wstring line = to_wide(windows_command_line(command));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Inherits no handle of ours; the installer gets its own process group and outlives us.
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                      &startup, &process)) {
    DWORD error = GetLastError();
    DeleteFileW(path.c_str());
    return fail("could not start the installer: " + system_error_text(error));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The installer replaces this program's files, which stay in use while it runs.
  ExitProcess(0);
}

}  // namespace pellora::platform::updater
