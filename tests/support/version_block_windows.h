// The version block of a Windows executable, read with GetFileVersionInfoW as Windows reads it;
// for the tests of the program's resources and of what an installer put on disk.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace pellora::test_support {

// The whole block, empty when the file has none or cannot be read.
inline std::vector<BYTE> read_version_block(const wchar_t* path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::vector<BYTE> block(size);
  if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data())) block.clear();
  return block;
}

// A string of the block's language-neutral (0000) Unicode (04B0) table, "<missing>" when absent.
inline std::wstring version_string(std::vector<BYTE>& block, const std::wstring& name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  std::wstring query = L"\\StringFileInfo\\000004B0\\" + name;
  if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
      value == nullptr)
    return L"<missing>";
  std::wstring text(value, length);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

}  // namespace pellora::test_support
