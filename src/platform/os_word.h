#pragma once
// The words that name this build's operating system and processor architecture wherever the shell
// forms a platform key or fills a placeholder (update feed keys, the first-run page). Kept in one
// place so every reader agrees; the build target decides them, nothing at run time.
#include <string_view>

namespace pellora::platform {

#if defined(_WIN32)
inline constexpr std::string_view OS_WORD = "windows";
#else
inline constexpr std::string_view OS_WORD = "linux";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view ARCH_WORD = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view ARCH_WORD = "aarch64";
#else
#error "unsupported processor architecture"
#endif

}  // namespace pellora::platform
