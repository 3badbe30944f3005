#include "runtime_fixture.h"

#include <cstdio>
#include <fstream>

namespace pellora::test {
namespace {

HKEY root_of(Scope scope) {
  return scope == Scope::PerMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}
std::wstring software_of(Scope scope) {
  return scope == Scope::PerMachine ? L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate"
                                    : L"Software\\Microsoft\\EdgeUpdate";
}

void set_text(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::filesystem::path module_folder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, n)).parent_path();
}

}  // namespace

std::filesystem::path simulated_runtime_dll() {
  return module_folder() / L"EmbeddedBrowserWebView.dll";
}

RuntimeFixture::RuntimeFixture() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  scratch_ =
      std::filesystem::path(temp) / (L"pellora-webview2-" + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::remove_all(scratch_);
  std::filesystem::create_directories(scratch_);
  SetEnvironmentVariableW(L"PELLORA_SIMULATED_RUNTIME_DIR", scratch_.c_str());
  clear_registry();
}

RuntimeFixture::~RuntimeFixture() {
  clear_registry();
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

void RuntimeFixture::clear_registry() {
  for (Scope scope : {Scope::PerMachine, Scope::PerUser}) {
    RegDeleteTreeW(root_of(scope), software_of(scope).c_str());
    RegDeleteTreeW(root_of(scope), L"Software\\Policies\\Microsoft\\Edge\\WebView2");
  }
}

std::filesystem::path RuntimeFixture::install(const FakeInstall& what) {
  std::filesystem::path base = what.base.empty() ? scratch_ / L"Application" : what.base;
  std::filesystem::path folder = base / what.version;
  if (what.place_dll) {
    std::filesystem::create_directories(folder / L"EBWebView" / L"x64");
    std::filesystem::copy_file(simulated_runtime_dll(),
                               folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll",
                               std::filesystem::copy_options::overwrite_existing);
  }
  HKEY root = root_of(what.scope);
  set_text(root, software_of(what.scope) + L"\\Clients\\" + what.channel, L"pv", what.version);
  if (what.record_folder) {
    // The client state an install writes beside: its version and the version's folder.
    set_text(root, software_of(what.scope) + L"\\ClientState\\" + what.channel, L"pv",
             what.version);
    set_text(root, software_of(what.scope) + L"\\ClientState\\" + what.channel, L"EBWebView",
             folder.wstring());
  }
  return folder;
}

std::vector<std::string> RuntimeFixture::log_lines() const {
  std::vector<std::string> lines;
  std::ifstream in((scratch_ / L"calls.log").c_str(), std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool RuntimeFixture::log_has(const std::string& line) const {
  for (const auto& l : log_lines()) {
    if (l == line) return true;
  }
  return false;
}

void RuntimeFixture::append_command(const std::string& line) const {
  std::ofstream out((scratch_ / L"commands.txt").c_str(), std::ios::app | std::ios::binary);
  out << line << "\n";
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < until) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return done();
}

void Checks::expect(bool condition, const std::string& what) {
  if (condition) return;
  ++failures;
  std::printf("FAILED: %s\n", what.c_str());
  std::fflush(stdout);
}

int Checks::exit_code() const {
  std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
  return failures == 0 ? 0 : 1;
}

}  // namespace pellora::test
