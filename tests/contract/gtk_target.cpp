// The GTK backend under the private Xvfb display the test runs in: configuration, data and cache
// folders inside the build, shared by the suite's two runs. A warning of the toolkit (a call on a
// widget already gone, say) ends the test.
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

namespace {

struct ProcessEntry {
  pid_t parent = 0;
  std::string name;                // as the kernel keeps it: at most 15 characters
  unsigned long long started = 0;  // clock ticks after boot
};

std::map<pid_t, ProcessEntry> all_processes() {
  std::map<pid_t, ProcessEntry> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    ProcessEntry process;
    process.name = stat.substr(open + 1, close - open - 1);
    // After the name: state, parent, and the start time as the 20th field from there.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    for (int i = 0; rest >> field; ++i) {
      if (i == 1) process.parent = static_cast<pid_t>(std::stol(field));
      if (i == 19) process.started = std::stoull(field);
    }
    found[static_cast<pid_t>(std::stol(name))] = process;
  }
  return found;
}

bool below(const std::map<pid_t, ProcessEntry>& processes, pid_t pid, pid_t ancestor) {
  for (int depth = 0; depth < 16 && pid > 1; ++depth) {
    auto it = processes.find(pid);
    if (it == processes.end()) return false;
    pid = it->second.parent;
    if (pid == ancestor) return true;
  }
  return false;
}

}  // namespace

bool pellora::test::runs_web_processes() { return true; }

// The engine names no window's process, so the one asked about is told apart by its start: the
// youngest web process below this one, since every view has a process of its own and the window
// asked about is the one built last. Killed, as a crash ends it.
bool pellora::test::end_web_process(platform::App&, std::string_view label) {
  const auto processes = all_processes();
  pid_t youngest = 0;
  unsigned long long started = 0;
  for (const auto& [pid, process] : processes) {
    if (process.name != "WebKitWebProces" || !below(processes, pid, getpid())) continue;
    if (youngest == 0 || process.started >= started) {
      youngest = pid;
      started = process.started;
    }
  }
  if (youngest != 0 && kill(youngest, SIGKILL) == 0) return true;
  std::fprintf(stderr, "no web process found to end for window \"%.*s\"\n",
               static_cast<int>(label.size()), label.data());
  return false;
}

// The engine runs the suite's page script, which notes what reached the page itself.
std::optional<pellora::test::ToolkitEdits> pellora::test::toolkit_edits(platform::App&,
                                                                        std::string_view) {
  return std::nullopt;
}
