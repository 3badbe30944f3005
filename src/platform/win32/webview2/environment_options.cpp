#include "platform/win32/webview2/environment_options.h"

#include <optional>

namespace pellora::platform::win32::webview2 {
namespace {

class SchemeRegistration final : public ComObject<api::ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit SchemeRegistration(CustomScheme scheme) : scheme_(std::move(scheme)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    return (*name = give_string(scheme_.name)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    *secure = scheme_.treat_as_secure;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override {
    scheme_.treat_as_secure = secure;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    *count = 0;
    *origins = nullptr;
    if (scheme_.allowed_origins.empty()) return S_OK;
    auto n = scheme_.allowed_origins.size();
    *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(n * sizeof(LPWSTR)));
    if (!*origins) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < n; ++i) (*origins)[i] = give_string(scheme_.allowed_origins[i]);
    *count = static_cast<UINT32>(n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    scheme_.allowed_origins.assign(origins, origins + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has_authority) override {
    *has_authority = scheme_.has_authority;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has_authority) override {
    scheme_.has_authority = has_authority;
    return S_OK;
  }

 private:
  CustomScheme scheme_;
};

class EnvironmentOptions final : public ComObject<api::ICoreWebView2EnvironmentOptions,
                                                  api::ICoreWebView2EnvironmentOptions4> {
 public:
  explicit EnvironmentOptions(const std::vector<CustomScheme>& schemes) {
    for (const auto& scheme : schemes) {
      registrations_.push_back(ComRef<api::ICoreWebView2CustomSchemeRegistration>::adopt(
          new SchemeRegistration(scheme)));
    }
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return text(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = value ? value : L"";
    return S_OK;
  }
  // Unset, the runtime follows the system's language; an empty text would name none.
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    if (!language_) {
      *value = nullptr;
      return S_OK;
    }
    return text(*language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    if (value && *value) {
      language_ = std::wstring(value);
    } else {
      language_.reset();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return text(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, api::ICoreWebView2CustomSchemeRegistration*** out) override {
    *count = 0;
    *out = nullptr;
    if (registrations_.empty()) return S_OK;
    auto n = registrations_.size();
    *out = static_cast<api::ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(n * sizeof(api::ICoreWebView2CustomSchemeRegistration*)));
    if (!*out) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < n; ++i) {
      (*out)[i] = registrations_[i].get();
      (*out)[i]->AddRef();
    }
    *count = static_cast<UINT32>(n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, api::ICoreWebView2CustomSchemeRegistration** registrations) override {
    registrations_.clear();
    for (UINT32 i = 0; i < count; ++i) {
      registrations_.push_back(
          ComRef<api::ICoreWebView2CustomSchemeRegistration>::share(registrations[i]));
    }
    return S_OK;
  }

 private:
  static HRESULT text(const std::wstring& value, LPWSTR* out) {
    return (*out = give_string(value)) ? S_OK : E_OUTOFMEMORY;
  }

  std::wstring arguments_;
  std::optional<std::wstring> language_;
  // The runtime judges which interfaces we may ask for by the SDK our declarations follow.
  std::wstring target_version_ = kTargetCompatibleBrowserVersion;
  std::vector<ComRef<api::ICoreWebView2CustomSchemeRegistration>> registrations_;
};

}  // namespace

api::ICoreWebView2EnvironmentOptions* make_environment_options(
    const std::vector<CustomScheme>& schemes) {
  return new EnvironmentOptions(schemes);
}

}  // namespace pellora::platform::win32::webview2
