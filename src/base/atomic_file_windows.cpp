#define _CRT_RAND_S  // rand_s: the system's cryptographic random source, no library to link
#include <stdlib.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/atomic_file.h"
#include "base/path_text.h"
#include "base/wide_text.h"

namespace pellora::base {
namespace {

std::string error_text(const std::string& what, const std::string& path, DWORD err) {
  return what + " " + path + ": " + system_error_text(err);
}

// Six letters or digits that no other writer can predict.
std::string random_suffix() {
  static constexpr char ALPHABET[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (std::size_t i = 0; i < TEMPORARY_SUFFIX_LENGTH; ++i) {
    unsigned int r = 0;
    rand_s(&r);
    suffix += ALPHABET[r % (sizeof ALPHABET - 1)];
  }
  return suffix;
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// The folder part of `file` as the system reads it: "." for a bare name, the root kept whole
// ("C:\\", "\\") and separators that end the folder dropped otherwise.
std::string folder_of(const std::string& file) {
  const std::size_t name_length = path_file_name(file).size();
  std::string folder = file.substr(0, file.size() - name_length);
  if (folder.empty()) return ".";
  while (folder.size() > 1 && is_path_separator(folder.back()) &&
         !(folder.size() == 3 && folder[1] == ':')) {
    folder.pop_back();
  }
  if (folder.size() == 2 && folder[1] == ':') folder += PATH_SEPARATOR;  // "C:" alone is relative
  return folder;
}

DWORD attributes_of(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool is_folder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates `folder` and the folders above it that are missing; the error of the first that fails.
DWORD make_folders(const std::string& folder) {
  const std::wstring wide = to_wide(folder);
  const DWORD attributes = attributes_of(wide);
  if (is_folder(attributes)) return ERROR_SUCCESS;
  if (attributes != INVALID_FILE_ATTRIBUTES) return ERROR_ALREADY_EXISTS;  // a file in its place
  const std::string above = folder_of(folder);
  if (above != folder && above != ".") {
    if (DWORD err = make_folders(above); err != ERROR_SUCCESS) return err;
  }
  if (CreateDirectoryW(wide.c_str(), nullptr)) return ERROR_SUCCESS;
  const DWORD err = GetLastError();
  // Another writer may have made it in the meantime.
  return is_folder(attributes_of(wide)) ? ERROR_SUCCESS : err;
}

std::uint64_t ticks(FILETIME t) {
  return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

void remove_stale_temporaries(const std::string& folder, const std::string& file_name) {
  constexpr std::uint64_t STALE_AFTER = 60ull * 10'000'000;  // one minute, in 100 ns ticks
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(to_wide(join_path(folder, file_name + ".*")).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now_time{};
  GetSystemTimeAsFileTime(&now_time);
  const std::uint64_t now = ticks(now_time);
  do {
    const std::string name = to_utf8(entry.cFileName);
    if (!is_temporary_of(name, file_name)) continue;
    // Neither a folder nor a link: only a regular file a write of ours can have left.
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
      continue;
    const std::uint64_t written = ticks(entry.ftLastWriteTime);
    if (now < written || now - written < STALE_AFTER) continue;
    DeleteFileW(to_wide(join_path(folder, name)).c_str());
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

}  // namespace

Result<std::string> prepare_folder_of(const std::string& file) {
  const std::string folder = folder_of(file);
  if (DWORD err = make_folders(folder); err != ERROR_SUCCESS)
    return fail(error_text("cannot create folder", folder, err));
  remove_stale_temporaries(folder, std::string(path_file_name(file)));
  return folder;
}

std::optional<std::string> read_small_file(const std::string& file, std::size_t max_size) {
  // Shared for reading and writing, so a writer elsewhere is not locked out; a named pipe or a
  // device in the file's place is refused by its type before anything is read from it.
  Handle f{CreateFileW(to_wide(file).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE || GetFileType(f.h) != FILE_TYPE_DISK) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(f.h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return std::nullopt;
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > max_size) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(f.h, buffer, sizeof buffer, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    if (text.size() + n > max_size) return std::nullopt;
    text.append(buffer, n);
  }
  return text;
}

Status replace_file(const std::string& file, std::string_view text) {
  auto prepared = prepare_folder_of(file);
  if (!prepared) return fail(prepared.error());
  const std::string& folder = *prepared;
  const std::string name(path_file_name(file));

  // Same folder as the target, so the move stays on one volume and replaces the file at once.
  std::string temp;
  Handle f;
  for (int attempt = 0; attempt < 16 && f.h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = join_path(folder, name + "." + random_suffix());
    f.h = CreateFileW(to_wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f.h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (f.h == INVALID_HANDLE_VALUE)
    return fail(error_text("cannot create a temporary file in", folder, GetLastError()));

  auto give_up = [&](const std::string& what) {
    DWORD err = GetLastError();
    CloseHandle(f.h);
    f.h = INVALID_HANDLE_VALUE;
    DeleteFileW(to_wide(temp).c_str());
    return fail(error_text(what, temp, err));
  };
  while (!text.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(f.h, text.data(), chunk, &written, nullptr) || written == 0)
      return give_up("cannot write");
    text.remove_prefix(written);
  }
  // Without the flush a crash soon after the move can leave an empty file under the final name.
  if (!FlushFileBuffers(f.h)) return give_up("cannot flush");
  CloseHandle(f.h);
  f.h = INVALID_HANDLE_VALUE;
  if (!MoveFileExW(to_wide(temp).c_str(), to_wide(file).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD err = GetLastError();
    DeleteFileW(to_wide(temp).c_str());
    return fail(error_text("cannot rename into place", temp, err));
  }
  return ok();
}

}  // namespace pellora::base
