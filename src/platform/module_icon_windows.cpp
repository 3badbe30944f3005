#include "platform/module_icon.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace pellora::platform {
namespace {

// Reads `bitmap` as top-down 32-bit pixels (blue, green, red, alpha).
bool read_pixels(HBITMAP bitmap, int width, int height, std::vector<std::uint8_t>& out) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: rows top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  HDC dc = GetDC(nullptr);
  if (!dc) return false;
  int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  return rows == height;
}

}  // namespace

std::optional<RgbaImage> load_module_icon(int resource_id) {
  int width = GetSystemMetrics(SM_CXICON);
  int height = GetSystemMetrics(SM_CYICON);
  if (width < 1) width = 32;
  if (height < 1) height = 32;

  HMODULE module = GetModuleHandleW(nullptr);
  if (!module) return std::nullopt;
  auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(resource_id), IMAGE_ICON,
                                            width, height, LR_DEFAULTCOLOR));
  if (!icon) return std::nullopt;

  ICONINFO parts{};
  if (!GetIconInfo(icon, &parts)) {
    DestroyIcon(icon);
    return std::nullopt;
  }
  std::optional<RgbaImage> image;
  std::vector<std::uint8_t> pixels;
  // A monochrome icon has only the mask bitmap (its colour bitmap is absent).
  if (parts.hbmColor && read_pixels(parts.hbmColor, width, height, pixels)) {
    bool any_alpha = false;
    for (std::size_t i = 3; i < pixels.size() && !any_alpha; i += 4) any_alpha = pixels[i] != 0;
    bool ok = true;
    if (!any_alpha) {
      // No alpha channel: the mask says where the icon is transparent.
      std::vector<std::uint8_t> mask;
      ok = read_pixels(parts.hbmMask, width, height, mask);
      for (std::size_t i = 0; ok && i < pixels.size(); i += 4)
        pixels[i + 3] = mask[i] == 0 ? 255 : 0;
    }
    if (ok) {
      for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
      image = RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                        std::move(pixels)};
    }
  }
  if (parts.hbmColor) DeleteObject(parts.hbmColor);
  if (parts.hbmMask) DeleteObject(parts.hbmMask);
  DestroyIcon(icon);
  return image;
}

}  // namespace pellora::platform
