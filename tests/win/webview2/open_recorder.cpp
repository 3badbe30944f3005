// Stands in for the user's browser and mail client in the program test: the test registers it as
// the handler of https and mailto addresses, and it appends the address it was given, one per
// line, to the file named by PELLORA_OPEN_RECORD.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  wchar_t record[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"PELLORA_OPEN_RECORD", record, MAX_PATH);
  if (argc < 2 || n == 0 || n >= MAX_PATH) return 2;
  FILE* out = _wfopen(record, L"ab");
  if (!out) return 1;
  const int size = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, nullptr, 0, nullptr, nullptr);
  char text[4096];
  if (size > 0 && size <= static_cast<int>(sizeof text) &&
      WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, text, size, nullptr, nullptr) > 0) {
    std::fprintf(out, "%s\n", text);
  }
  std::fclose(out);
  return 0;
}
