#include "platform/win32/webview2/environment_loader.h"

#include <memory>

#include "platform/win32/wide_text.h"

namespace pellora::platform::win32::webview2 {
namespace {

// The client DLL's entry: whether to join a browser process already running for the same user
// data folder, which kind of runtime (0: an installed one), the user data folder, the options and
// the completion handler.
using CreateEntry = HRESULT(STDAPICALLTYPE*)(
    BOOL join_running_instance, int runtime_kind, LPCWSTR user_data_folder, IUnknown* options,
    api::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);
constexpr char kCreateEntryName[] = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr int kInstalledRuntime = 0;

}  // namespace

Status create_environment(const RuntimeInstall& install, const EnvironmentSettings& settings,
                          EnvironmentReady ready) {
  std::wstring dll = client_dll_path(install);
  // The DLL stays loaded for the life of the process: the environment's objects live in it.
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    return fail("cannot load the WebView2 runtime's client " + to_utf8(dll) + ": " +
                system_error_text(GetLastError()));
  }
  auto entry = reinterpret_cast<CreateEntry>(
      reinterpret_cast<void*>(GetProcAddress(module, kCreateEntryName)));
  if (!entry) {
    return fail("the WebView2 runtime's client " + to_utf8(dll) + " has no " + kCreateEntryName);
  }

  // A failure of the entry, at once or through its completion, is tried once more, as
  // Microsoft's loader does; a second failure is the caller's to report.
  struct Attempt {
    CreateEntry entry;
    ComRef<api::ICoreWebView2EnvironmentOptions> options;
    std::wstring user_data_folder;
    EnvironmentReady ready;
    bool retried = false;
  };
  auto attempt = std::make_shared<Attempt>();
  attempt->entry = entry;
  attempt->options = ComRef<api::ICoreWebView2EnvironmentOptions>::adopt(
      make_environment_options(settings.schemes));
  // A user data folder named by the environment replaces the program's own.
  attempt->user_data_folder =
      read_runtime_overrides().user_data_folder.value_or(settings.user_data_folder);
  attempt->ready = std::move(ready);
  auto call = std::make_shared<std::function<HRESULT()>>();
  *call = [attempt, weak_call = std::weak_ptr<std::function<HRESULT()>>(call)]() -> HRESULT {
    auto done = ComRef<api::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(
        new FunctionHandler<api::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                            HRESULT, api::ICoreWebView2Environment*>(
            [attempt, again = weak_call.lock()](HRESULT hr,
                                                api::ICoreWebView2Environment* environment) {
              if (SUCCEEDED(hr) && environment) {
                attempt->ready(ComRef<api::ICoreWebView2Environment>::share(environment));
                return S_OK;
              }
              if (!attempt->retried && again) {
                attempt->retried = true;
                HRESULT second = (*again)();
                if (SUCCEEDED(second)) return S_OK;
                hr = second;
              }
              attempt->ready(fail("the WebView2 runtime could not create an environment: " +
                                  hresult_text(FAILED(hr) ? hr : E_POINTER)));
              return S_OK;
            }));
    const std::wstring& folder = attempt->user_data_folder;
    return attempt->entry(TRUE, kInstalledRuntime, folder.empty() ? nullptr : folder.c_str(),
                          attempt->options.get(), done.get());
  };
  HRESULT hr = (*call)();
  if (FAILED(hr) && !attempt->retried) {
    attempt->retried = true;
    hr = (*call)();
  }
  if (FAILED(hr)) {
    return fail("the WebView2 runtime refused to create an environment: " + hresult_text(hr));
  }
  return ok();
}

}  // namespace pellora::platform::win32::webview2
