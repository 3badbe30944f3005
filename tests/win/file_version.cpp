// Prints the version block of an executable as GetFileVersionInfoW reads it, one "name=value" line
// each: "fixed=" with the fixed file version (a.b.c.d), then the FileVersion, ProductVersion and
// ProductName strings. A test reads an installed program's version this way, as Windows does.
//
//     file_version.exe <program.exe>
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/wide_text.h"
#include "version_block_windows.h"

int wmain(int argc, wchar_t** argv) {
  using namespace pellora::test_support;
  using pellora::base::to_utf8;
  if (argc != 2) {
    std::fprintf(stderr, "usage: file_version <program.exe>\n");
    return 2;
  }
  auto block = read_version_block(argv[1]);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (block.empty() ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof *fixed) {
    std::fprintf(stderr, "file_version: no version block (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("fixed=%u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
              unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
              unsigned{LOWORD(fixed->dwFileVersionLS)});
  for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"ProductName"})
    std::printf("%s=%s\n", to_utf8(name).c_str(), to_utf8(version_string(block, name)).c_str());
  return 0;
}
