#pragma once
// Installs the simulated runtime into this Wine prefix the way a real install is laid out and
// registered, and reads back what it recorded. Each test process starts from no install at all.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "log_text.h"

namespace pellora::test {

enum class Scope { PerMachine, PerUser };

inline constexpr wchar_t kRuntimeChannel[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr wchar_t kCanaryChannel[] = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";

struct FakeInstall {
  Scope scope = Scope::PerUser;
  std::wstring version = L"120.0.2210.144";
  // Write the client state as an install does ("pv", and "EBWebView" naming the version folder),
  // as tests/win/wine_world.py registers the runtime for the program's tests.
  bool record_folder = true;
  bool place_dll = true;       // put the client DLL into the version folder
  std::filesystem::path base;  // the folder holding "<version>\EBWebView\x64\"; empty: default
  // The channel's client key: the WebView2 Runtime's, or a preview channel's of the browser.
  std::wstring channel = kRuntimeChannel;
};

class RuntimeFixture {
 public:
  RuntimeFixture();   // a fresh scratch folder, no runtime registered
  ~RuntimeFixture();  // removes the registry values and the scratch folder

  // Registers (and lays out) one install; returns its version folder.
  std::filesystem::path install(const FakeInstall& what);
  // Removes every registered install (the scratch folder stays).
  void clear_registry();

  const std::filesystem::path& scratch() const { return scratch_; }
  std::vector<std::string> log_lines() const;  // calls.log, one entry per line
  bool log_has(const std::string& line) const;
  void append_command(const std::string& line) const;

 private:
  std::filesystem::path scratch_;
};

// The simulated runtime's DLL, built beside the test program.
std::filesystem::path simulated_runtime_dll();

// Runs this thread's message loop until `done` holds or the timeout passes; returns `done()`.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A small table-test reporter: prints each failed check and counts them.
struct Checks {
  int failures = 0;
  void expect(bool condition, const std::string& what);
  int exit_code() const;
};

}  // namespace pellora::test
