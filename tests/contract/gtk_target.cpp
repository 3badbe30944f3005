// The GTK backend under the private Xvfb display the test runs in: configuration, data and cache
// folders inside the build, shared by the suite's two runs. A warning of the toolkit (a call on a
// widget already gone, say) ends the test.
#include <glib.h>

#include <cstdlib>

#include "contract_target.h"

std::filesystem::path pellora::test::prepare_backend(std::string_view) {
  const std::filesystem::path home = std::filesystem::path(PELLORA_BINARY_DIR) / "window-contract";
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  g_log_set_always_fatal(
      static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
  return home / "config";
}
