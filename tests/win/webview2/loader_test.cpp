// Our loader against the simulated runtime under Wine: which install it finds from the registry
// values a real install writes, and an environment created through the found client DLL.
#include <optional>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "platform/win32/webview2/environment_loader.h"
#include "platform/win32/webview2/runtime_locator.h"
#include "runtime_fixture.h"

namespace {

using namespace pellora::platform::win32::webview2;
using pellora::base::to_utf8;
using pellora::test::Checks;
using pellora::test::FakeInstall;
using pellora::test::RuntimeFixture;
using pellora::test::Scope;

void check_versions(Checks& checks) {
  struct Case {
    std::wstring text;
    std::optional<std::vector<unsigned>> parts;
  };
  const Case cases[] = {
      {L"120.0.2210.144", std::vector<unsigned>{120, 0, 2210, 144}},
      {L"7", std::vector<unsigned>{7}},
      {L"", std::nullopt},
      {L"1..2", std::nullopt},
      {L"1.2.", std::nullopt},
      {L"1.2.3.4.5", std::nullopt},
      {L"latest", std::nullopt},
      {L"1.2 ", std::nullopt},
      {L"1234567890.1", std::nullopt},
  };
  for (const auto& c : cases) {
    checks.expect(parse_runtime_version(c.text) == c.parts, "version \"" + to_utf8(c.text) + "\"");
  }
}

void check_locator(Checks& checks, RuntimeFixture& fixture) {
  // The default install bases point into the scratch folder, so the prefix's own folders never
  // answer for a case.
  auto local_app_data = fixture.scratch() / L"LocalAppData";
  auto program_files_x86 = fixture.scratch() / L"ProgramFilesX86";
  SetEnvironmentVariableW(L"LOCALAPPDATA", local_app_data.c_str());
  SetEnvironmentVariableW(L"ProgramFiles(x86)", program_files_x86.c_str());
  auto default_base = [](const std::filesystem::path& root) {
    return root / L"Microsoft" / L"EdgeWebView" / L"Application";
  };

  struct Case {
    const char* name;
    std::vector<FakeInstall> installs;
    std::optional<std::wstring> found_version;
    std::optional<std::filesystem::path> found_folder;  // checked when set
  };
  const std::wstring v120 = L"120.0.2210.144", v119 = L"119.0.2151.97";
  const Case cases[] = {
      {"nothing registered", {}, std::nullopt, std::nullopt},
      {"per user, version folder recorded",
       {{Scope::PerUser, v120, true, true, {}}},
       v120,
       fixture.scratch() / L"Application" / v120},
      {"per user, default folder under LOCALAPPDATA",
       {{Scope::PerUser, v120, false, true, default_base(local_app_data)}},
       v120,
       default_base(local_app_data) / v120},
      {"per machine, default folder under ProgramFiles(x86)",
       {{Scope::PerMachine, v120, false, true, default_base(program_files_x86)}},
       v120,
       default_base(program_files_x86) / v120},
      {"newer per-user install wins",
       {{Scope::PerMachine, v119, true, true, fixture.scratch() / L"m"},
        {Scope::PerUser, v120, true, true, fixture.scratch() / L"u"}},
       v120,
       fixture.scratch() / L"u" / v120},
      {"newer per-machine install wins",
       {{Scope::PerMachine, v120, true, true, fixture.scratch() / L"m"},
        {Scope::PerUser, v119, true, true, fixture.scratch() / L"u"}},
       v120,
       fixture.scratch() / L"m" / v120},
      {"all-zero version left by an uninstall",
       {{Scope::PerUser, L"0.0.0.0", true, true, {}}},
       std::nullopt,
       std::nullopt},
      {"malformed version",
       {{Scope::PerUser, L"latest", true, true, {}}},
       std::nullopt,
       std::nullopt},
      {"registered without its client DLL",
       {{Scope::PerUser, v120, true, false, fixture.scratch() / L"empty"}},
       std::nullopt,
       std::nullopt},
      {"newer registration without DLL leaves the older one",
       {{Scope::PerMachine, v119, true, true, fixture.scratch() / L"m"},
        {Scope::PerUser, v120, true, false, fixture.scratch() / L"empty"}},
       v119,
       fixture.scratch() / L"m" / v119},
  };
  for (const auto& c : cases) {
    fixture.clear_registry();
    for (const auto* folder : {L"LocalAppData", L"ProgramFilesX86", L"Application", L"m", L"u"}) {
      std::filesystem::remove_all(fixture.scratch() / folder);
    }
    for (const auto& install : c.installs) fixture.install(install);
    auto found = find_installed_runtime();
    std::string name = std::string("locator: ") + c.name;
    checks.expect(found.has_value() == c.found_version.has_value(), name + ": found or not");
    if (found && c.found_version) {
      checks.expect(found->version == *c.found_version,
                    name + ": version " + to_utf8(found->version));
      if (c.found_folder) {
        checks.expect(std::filesystem::equivalent(found->folder, *c.found_folder),
                      name + ": folder " + to_utf8(found->folder));
      }
    }
  }
  fixture.clear_registry();
}

void check_environment(Checks& checks, RuntimeFixture& fixture) {
  fixture.install({Scope::PerUser, L"120.0.2210.144", true, true, {}});
  auto install = find_installed_runtime();
  checks.expect(install.has_value(), "environment: runtime found");
  if (!install) return;

  EnvironmentSettings settings;
  settings.user_data_folder = (fixture.scratch() / L"profile").wstring();
  settings.schemes.push_back({L"pellora", true, true, {L"https://app.pellora.com"}});
  std::optional<pellora::Result<ComRef<api::ICoreWebView2Environment>>> outcome;
  auto started = create_environment(*install, settings, [&](auto result) { outcome = result; });
  checks.expect(started.ok(),
                "environment: creation starts: " + (started.ok() ? "" : started.error()));
  checks.expect(pellora::test::pump_until([&] { return outcome.has_value(); }),
                "environment: completion arrives on the message loop");
  if (!outcome) return;
  checks.expect(outcome->ok(), "environment: created");
  if (outcome->ok()) {
    LPWSTR version = nullptr;
    (*outcome)->get()->get_BrowserVersionString(&version);
    checks.expect(take_string(version) == L"120.0.2210.144", "environment: the runtime's version");
  }
  checks.expect(
      fixture.log_has("environment\t" +
                      pellora::test::log_text(to_utf8(settings.user_data_folder)) + "\tjoin\t0"),
      "environment: user data folder handed over");
  checks.expect(
      fixture.log_has("option-scheme\tpellora\tsecure\tauthority\thttps://app.pellora.com"),
      "environment: custom scheme registered through the options");
}

void check_client_without_entry(Checks& checks, RuntimeFixture& fixture) {
  fixture.clear_registry();
  auto folder = fixture.install({Scope::PerUser, L"121.0.0.1", true, false, {}});
  std::filesystem::create_directories(folder / L"EBWebView" / L"x64");
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  std::filesystem::copy_file(std::filesystem::path(system) / L"version.dll",
                             folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll");
  auto install = find_installed_runtime();
  checks.expect(install.has_value(), "client without entry: found by the locator");
  if (!install) return;
  auto started = create_environment(*install, {}, [](auto) {});
  checks.expect(
      !started.ok() &&
          started.error().find("CreateWebViewEnvironmentWithOptionsInternal") != std::string::npos,
      "client without entry: refused with the entry's name");
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Checks checks;
  RuntimeFixture fixture;
  check_versions(checks);
  check_locator(checks, fixture);
  check_environment(checks, fixture);
  check_client_without_entry(checks, fixture);
  return checks.exit_code();
}
