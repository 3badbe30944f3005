#pragma once
// A small edition for the assembly and setup tests: one "main" window on an https application
// host, the "desktop-web" section with a launch page on the sibling host, and an "updater" section.
#include <string>

#include <gtest/gtest.h>

#include "memory_platform.h"
#include "shell/context.h"
#include "temp_dir.h"
#include "url/url.h"

namespace pellora::test {

inline platform::WindowEntry main_entry(const std::string& address) {
  platform::WindowEntry entry;
  entry.label = "main";
  entry.create = false;
  entry.title = "Pellora";
  entry.width = 1440;
  entry.height = 900;
  if (address.empty()) {
    entry.url.kind = platform::WindowUrl::Kind::Local;
    entry.url.local_path = "index.html";
  } else {
    entry.url.kind = platform::WindowUrl::Kind::External;
    entry.url.external = *url::parse(address);
  }
  return entry;
}

inline platform::ShellConfig shell_config(const std::string& main_address, bool with_updater) {
  platform::ShellConfig config;
  config.display_name = "Pellora";
  config.identifier = "com.pellora.test";
  config.source_file = "pellora.json";
  config.windows.push_back(main_entry(main_address));
  config.plugins["desktop-web"] = {
      {"firstRun", "https://example.com/launch?utm_source=desktop&utm_campaign=test"}};
  if (with_updater) {
    config.plugins["updater"] = {{"endpoints", {"https://feed.example.net/latest.json"}},
                                 {"pubkey", "key"}};
  }
  return config;
}

inline shell::AppContext context_for(platform::ShellConfig config) {
  shell::AppContext context;
  context.config = std::move(config);
  context.package.name = "Pellora";
  context.package.version = *platform::updater::parse_semver("1.0.1");
  return context;
}

}  // namespace pellora::test
