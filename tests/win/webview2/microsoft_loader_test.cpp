// Microsoft's own loader DLL, given the registry values a real install writes, finds the simulated
// runtime, reports its version and creates an environment through its entry point: the entry our
// loader calls is the one the real loader calls, with the same arguments.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "platform/win32/webview2/com_object.h"
#include "platform/win32/webview2/environment_loader.h"
#include "platform/win32/webview2/environment_options.h"
#include "platform/win32/webview2/runtime_locator.h"
#include "platform/win32/webview2/runtime_overrides.h"
#include "runtime_fixture.h"

namespace {

using namespace pellora::platform::win32::webview2;
using pellora::base::to_utf8;
using pellora::test::Checks;
using pellora::test::RuntimeFixture;
using pellora::test::Scope;

using CreateWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, api::ICoreWebView2EnvironmentOptions* options,
    api::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);
using AvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

// What one environment creation reached: the client DLL's folder and the user data folder.
struct Reached {
  std::string runtime_folder;
  std::string user_data_folder;
  bool operator==(const Reached&) const = default;
};

Reached reached_since(const RuntimeFixture& fixture, std::size_t from) {
  Reached reached;
  auto lines = fixture.log_lines();
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("runtime-folder\t", 0) == 0) reached.runtime_folder = line.substr(15);
    if (line.rfind("environment\t", 0) == 0) {
      reached.user_data_folder = line.substr(12, line.find('\t', 12) - 12);
    }
  }
  return reached;
}

void set_policy(HKEY root, const wchar_t* setting, const wchar_t* name, const std::wstring& value) {
  const std::wstring key =
      std::wstring(L"Software\\Policies\\Microsoft\\Edge\\WebView2\\") + setting;
  RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The documented overrides (environment variables, policies) steer our loader to the runtime
// and user data folder they steer Microsoft's loader to, case by case.
void check_overrides(Checks& checks, RuntimeFixture& fixture, CreateWithOptions create) {
  namespace fs = std::filesystem;
  const fs::path scratch = fixture.scratch();
  fixture.clear_registry();
  // The Runtime's client DLL is in place (and loaded) from the first part.
  const fs::path stable = fixture.install({Scope::PerUser, L"120.0.2210.144", true, false, {}});
  const fs::path canary = fixture.install({Scope::PerUser, L"122.0.2300.0", true, true,
                                           scratch / L"canary", pellora::test::kCanaryChannel});
  auto fixed = [&](const wchar_t* name) {
    fs::path folder = scratch / name;
    fs::create_directories(folder / L"EBWebView" / L"x64");
    fs::copy_file(pellora::test::simulated_runtime_dll(),
                  folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll",
                  fs::copy_options::overwrite_existing);
    return folder;
  };
  const fs::path fixed_a = fixed(L"fixed-a"), fixed_b = fixed(L"fixed-b");
  const fs::path profile = scratch / L"profile", other_profile = scratch / L"other-profile";
  auto dll_folder = [](const fs::path& version_folder) {
    return pellora::test::log_text(to_utf8((version_folder / L"EBWebView" / L"x64").wstring()));
  };
  auto text = [](const fs::path& path) { return pellora::test::log_text(to_utf8(path.wstring())); };
  const wchar_t* variables[] = {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER",
                                L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
                                L"WEBVIEW2_CHANNEL_SEARCH_KIND"};
  struct Case {
    const char* name;
    std::function<void()> set;
    Reached expected;
  };
  const Case cases[] = {
      {"no override: the Runtime before Canary", [] {}, {dll_folder(stable), text(profile)}},
      {"channel preference 1 in the environment: Canary first",
       [] { SetEnvironmentVariableW(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"); },
       {dll_folder(canary), text(profile)}},
      {"channel preference 1 by the user's policy for every program",
       [] { set_policy(HKEY_CURRENT_USER, L"ReleaseChannelPreference", L"*", L"1"); },
       {dll_folder(canary), text(profile)}},
      {"channel preference 0 in the environment: the Runtime",
       [] { SetEnvironmentVariableW(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"); },
       {dll_folder(stable), text(profile)}},
      {"fixed runtime in the environment",
       [&] { SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed_a.c_str()); },
       {dll_folder(fixed_a), text(profile)}},
      {"fixed runtime by the machine's policy for this program",
       [&] {
         set_policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder",
                    L"webview2_microsoft_loader_test.exe", fixed_b.wstring());
       },
       {dll_folder(fixed_b), text(profile)}},
      {"the environment over the policy",
       [&] {
         SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed_a.c_str());
         set_policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder",
                    L"webview2_microsoft_loader_test.exe", fixed_b.wstring());
       },
       {dll_folder(fixed_a), text(profile)}},
      {"no policy for the user data folder",
       [&] { set_policy(HKEY_CURRENT_USER, L"UserDataFolder", L"*", other_profile.wstring()); },
       {dll_folder(stable), text(profile)}},
      {"user data folder in the environment",
       [&] { SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", other_profile.c_str()); },
       {dll_folder(stable), text(other_profile)}},
  };
  for (const Case& c : cases) {
    for (const wchar_t* variable : variables) SetEnvironmentVariableW(variable, nullptr);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      RegDeleteTreeW(root, L"Software\\Policies\\Microsoft\\Edge\\WebView2");
    }
    c.set();
    const std::string name = std::string("overrides: ") + c.name;

    std::size_t from = fixture.log_lines().size();
    auto install = find_installed_runtime(read_runtime_overrides());
    checks.expect(install.has_value(), name + ": our loader finds a runtime");
    if (install) {
      EnvironmentSettings settings;
      settings.user_data_folder = profile.wstring();
      bool done = false;
      (void)create_environment(*install, settings, [&](auto) { done = true; });
      pellora::test::pump_until([&] { return done; });
    }
    const Reached ours = reached_since(fixture, from);

    from = fixture.log_lines().size();
    bool done = false;
    auto options =
        ComRef<api::ICoreWebView2EnvironmentOptions>::adopt(make_environment_options({}));
    auto handler = ComRef<api::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(
        new FunctionHandler<api::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                            HRESULT, api::ICoreWebView2Environment*>(
            [&](HRESULT, api::ICoreWebView2Environment*) {
              done = true;
              return S_OK;
            }));
    create(nullptr, profile.c_str(), options.get(), handler.get());
    pellora::test::pump_until([&] { return done; });
    const Reached theirs = reached_since(fixture, from);

    checks.expect(theirs == c.expected, name + ": Microsoft's loader reached " +
                                            theirs.runtime_folder + " / " +
                                            theirs.user_data_folder);
    checks.expect(ours == c.expected,
                  name + ": ours reached " + ours.runtime_folder + " / " + ours.user_data_folder);
  }
  for (const wchar_t* variable : variables) SetEnvironmentVariableW(variable, nullptr);
  fixture.clear_registry();
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Checks checks;
  RuntimeFixture fixture;
  const std::wstring version = L"120.0.2210.144";
  fixture.install({Scope::PerUser, version, true, true, {}});

  HMODULE loader = LoadLibraryW(pellora::base::to_wide(PELLORA_WEBVIEW2_LOADER).c_str());
  checks.expect(loader != nullptr, std::string("load ") + PELLORA_WEBVIEW2_LOADER);
  if (!loader) return checks.exit_code();
  auto available = reinterpret_cast<AvailableVersion>(reinterpret_cast<void*>(
      GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  auto create = reinterpret_cast<CreateWithOptions>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  checks.expect(available && create, "the loader's two entries");
  if (!available || !create) return checks.exit_code();

  LPWSTR found = nullptr;
  HRESULT hr = available(nullptr, &found);
  checks.expect(SUCCEEDED(hr) && take_string(found) == version,
                "the loader finds the simulated runtime's version");

  const std::wstring profile = (fixture.scratch() / L"profile").wstring();
  auto options = ComRef<api::ICoreWebView2EnvironmentOptions>::adopt(
      make_environment_options({{L"pellora", true, true, {}}}));
  std::optional<HRESULT> outcome;
  ComRef<api::ICoreWebView2Environment> environment;
  auto done = ComRef<api::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(
      new FunctionHandler<api::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                          api::ICoreWebView2Environment*>(
          [&](HRESULT result, api::ICoreWebView2Environment* created) {
            outcome = result;
            environment = ComRef<api::ICoreWebView2Environment>::share(created);
            return S_OK;
          }));
  hr = create(nullptr, profile.c_str(), options.get(), done.get());
  checks.expect(SUCCEEDED(hr), "creation starts");
  checks.expect(pellora::test::pump_until([&] { return outcome.has_value(); }),
                "completion arrives");
  checks.expect(outcome && SUCCEEDED(*outcome) && environment, "an environment is created");
  if (environment) {
    LPWSTR reported = nullptr;
    environment->get_BrowserVersionString(&reported);
    checks.expect(take_string(reported) == version, "it is the simulated runtime's environment");
  }
  // Microsoft's loader passes the same arguments ours does, options included.
  checks.expect(
      fixture.log_has("environment\t" + pellora::test::log_text(to_utf8(profile)) + "\tjoin\t0"),
      "the entry receives the user data folder, join and installed-runtime kind");
  checks.expect(fixture.log_has("option-scheme\tpellora\tsecure\tauthority\t"),
                "the entry receives our options object");
  checks.expect(fixture.log_has("option-language\t-"),
                "an unset language reaches the runtime as null");
  checks.expect(fixture.log_has("option-target-version\t140.0.3415.0"),
                "the options name the SDK release the declarations follow");
  if (checks.failures) {
    for (const auto& line : fixture.log_lines()) std::printf("  log: %s\n", line.c_str());
  }
  check_overrides(checks, fixture, create);
  return checks.exit_code();
}
