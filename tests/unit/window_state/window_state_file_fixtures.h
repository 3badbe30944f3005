#pragma once
// What the window-state file tests share: a scratch folder and small file and entry helpers.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window_state/state_file.h"

namespace ws = pellora::platform::window_state;
namespace fs = std::filesystem;

namespace window_state_test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    // A name beyond ASCII, so every file operation under it takes the UTF-8 path text through the
    // system's own form of it (UTF-16 on Windows).
    path_ = fs::temp_directory_path() / fs::path(u8"fenêtre-état-");
    path_ += std::to_string(random()) + std::to_string(random());
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The UTF-8 path text the window-state functions take.
inline std::string utf8(const fs::path& p) {
  const std::u8string text = p.u8string();
  return {text.begin(), text.end()};
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<std::string> labels_of(const ws::WindowStates& states) {
  std::vector<std::string> labels;
  for (const auto& [label, g] : states) labels.push_back(label);
  return labels;
}

inline ws::WindowGeometry sample_geometry() {
  return {.width = 1440,
          .height = 900,
          .x = -12,
          .y = 34,
          .prev_x = 56,
          .prev_y = -78,
          .maximized = true,
          .visible = true,
          .decorated = false,
          .fullscreen = false};
}

// A complete entry whose member `key` has the JSON text `value` instead (empty `value`: the member
// is left out). An empty `key` gives the complete entry.
inline std::string entry_with(const std::string& key, const std::string& value) {
  const std::vector<std::pair<std::string, std::string>> members = {{"width", "800"},
                                                                    {"height", "600"},
                                                                    {"x", "10"},
                                                                    {"y", "20"},
                                                                    {"prev_x", "10"},
                                                                    {"prev_y", "20"},
                                                                    {"maximized", "false"},
                                                                    {"visible", "true"},
                                                                    {"decorated", "true"},
                                                                    {"fullscreen", "false"}};
  std::string text = "{";
  bool first = true;
  for (const auto& [k, v] : members) {
    std::string shown = k == key ? value : v;
    if (shown.empty()) continue;
    if (!first) text += ", ";
    first = false;
    text += "\"" + k + "\": " + shown;
  }
  return text + "}";
}

}  // namespace window_state_test
