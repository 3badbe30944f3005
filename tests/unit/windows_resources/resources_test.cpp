// The resources the Windows program is built with, read back from this test program, which is
// built with the same generated resources (cmake/windows_resources.cmake), and the default window
// icon loaded from them.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/module_icon.h"
#include "version_block_windows.h"

namespace pellora::platform {
namespace {

constexpr int MASK_ONLY_ICON = 101;
constexpr int NO_ALPHA_ICON = 102;

std::vector<BYTE> own_version_block() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return test_support::read_version_block(path);
}

std::string read_bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VersionBlock, HoldsTheEditionsNumbersAndTexts) {
  auto block = own_version_block();
  ASSERT_FALSE(block.empty()) << "no version block, error " << GetLastError();

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);  // .1.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0000);  // language neutral
  EXPECT_EQ(translation[1], 0x04B0);  // Unicode

  const std::pair<std::wstring, std::wstring> strings[] = {
      {L"CompanyName", L"pellora"},  {L"FileDescription", L"Pellora"},
      {L"FileVersion", L"1.0.1"},    {L"ProductName", L"Pellora"},
      {L"ProductVersion", L"1.0.1"}, {L"LegalCopyright", L"Copyright (c) 2026 Pellora"}};
  for (const auto& [name, expected] : strings)
    EXPECT_EQ(test_support::version_string(block, name), expected)
        << std::string(name.begin(), name.end());
}

TEST(Manifest, AsksForCommonControlsSix) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  auto* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  std::string manifest(data, SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
            std::string::npos)
      << manifest;
}

TEST(ProgramIcon, GroupHoldsTheSixImagesInOrder) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(PROGRAM_ICON_ID), RT_GROUP_ICON);
  ASSERT_NE(found, nullptr);
  auto* group = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
  ASSERT_GE(SizeofResource(nullptr, found), 6u);
  WORD count = *reinterpret_cast<const WORD*>(group + 4);
  ASSERT_EQ(count, 6);
  const int sizes[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    const BYTE* entry = group + 6 + 14 * i;  // GRPICONDIRENTRY
    EXPECT_EQ(entry[0] == 0 ? 256 : entry[0], sizes[i]);
    EXPECT_EQ(*reinterpret_cast<const WORD*>(entry + 6), 32);  // bits per pixel
  }
}

TEST(DefaultWindowIcon, HasThePixelsOfTheImageOfTheSystemIconSize) {
  auto icon = load_module_icon();
  ASSERT_TRUE(icon.has_value());
  const int size = GetSystemMetrics(SM_CXICON);
  ASSERT_EQ(icon->width, static_cast<std::uint32_t>(size));
  ASSERT_EQ(icon->height, static_cast<std::uint32_t>(GetSystemMetrics(SM_CYICON)));
  std::string expected =
      read_bytes(std::string(PELLORA_TEST_ICONS) + "/icon-" + std::to_string(size) + ".rgba");
  ASSERT_EQ(icon->rgba.size(), expected.size()) << "no image of " << size << " pixels in the .ico";
  std::size_t differing = 0, first = expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (icon->rgba[i] != static_cast<std::uint8_t>(expected[i])) {
      ++differing;
      first = std::min(first, i);
    }
  }
  EXPECT_EQ(differing, 0u) << "first at byte " << first << " (pixel " << first / 4 << ")";
}

TEST(DefaultWindowIcon, WithoutAlphaTheMaskSaysWhatIsTransparent) {
  auto icon = load_module_icon(NO_ALPHA_ICON);
  ASSERT_TRUE(icon.has_value());
  const std::uint32_t size = icon->width;
  ASSERT_EQ(size, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXICON)));
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::uint8_t* p = &icon->rgba[(y * size + x) * 4];
      ASSERT_EQ(p[3], y < size / 2 ? 0 : 255) << x << "," << y;
      if (y >= size / 2) {  // red left, blue right, in red-green-blue-alpha order
        ASSERT_EQ(p[0], x < size / 2 ? 255 : 0) << x << "," << y;
        ASSERT_EQ(p[2], x < size / 2 ? 0 : 255) << x << "," << y;
      }
    }
  }
}

TEST(DefaultWindowIcon, AMaskOnlyOrMissingIconGivesNone) {
  EXPECT_FALSE(load_module_icon(MASK_ONLY_ICON).has_value());
  EXPECT_FALSE(load_module_icon(4242).has_value());
}

}  // namespace
}  // namespace pellora::platform
