# Libraries of the Windows build (cmake/toolchains/mingw-w64-x86_64.cmake), in place of
# cmake/dependencies.cmake: no GTK, no libsoup (HTTP is WinHTTP), no ICU. libsodium and brotli are
# static libraries built from Debian's source packages by scripts/build-windows-deps.sh into a cache
# folder outside the clone; nlohmann-json is header-only and comes from the system; GoogleTest is
# built here from Debian's source in /usr/src/googletest.
set(PELLORA_WIN_DEPS "$ENV{PELLORA_WIN_DEPS}" CACHE PATH
    "Folder of the Windows libraries built by scripts/build-windows-deps.sh")
if(NOT PELLORA_WIN_DEPS)
  set(PELLORA_WIN_DEPS /var/cache/pellora/win64-deps CACHE PATH "" FORCE)
endif()
if(NOT EXISTS ${PELLORA_WIN_DEPS}/lib/libsodium.a)
  message(FATAL_ERROR "No Windows libraries in ${PELLORA_WIN_DEPS}: run scripts/build-windows-deps.sh")
endif()

find_package(Threads REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(BROTLI_EXECUTABLE brotli REQUIRED)

# The system's nlohmann-json headers: the toolchain only searches the mingw-w64 root for packages.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                      ${CMAKE_BINARY_DIR}/system-headers)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/system-headers)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/system-headers/nlohmann SYMBOLIC)

# Same target names as the pkg-config ones of the Linux build.
add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
set_target_properties(PkgConfig::SODIUM PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PELLORA_WIN_DEPS}/include
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC=1
  INTERFACE_LINK_LIBRARIES "${PELLORA_WIN_DEPS}/lib/libsodium.a;advapi32")
add_library(PkgConfig::BROTLI INTERFACE IMPORTED)
set_target_properties(PkgConfig::BROTLI PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PELLORA_WIN_DEPS}/include
  INTERFACE_LINK_LIBRARIES
    "${PELLORA_WIN_DEPS}/lib/libbrotlidec-static.a;${PELLORA_WIN_DEPS}/lib/libbrotlienc-static.a;${PELLORA_WIN_DEPS}/lib/libbrotlicommon-static.a")

# GoogleTest, built with the same compiler as the tests.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(t gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${t})
    add_library(GTest::${t} ALIAS ${t})
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/windows_resources.cmake)

# Discovering a test list means running the program under Wine: do it when ctest runs (Wine
# prepared by scripts/test-windows.sh), not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Windows 10 API level (the WebView2 runtime needs Windows 10 anyway); UTF-16 "W" functions by
# default; no min/max macros in the way of std::min and std::max.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)
