#pragma once
// Our declarations of the WebView2 COM interfaces this program calls, written from the published
// interface: each interface id, and each vtable in its published order. A method we never call
// still keeps its slot as an `unused_<name>` placeholder up to the last method we call, so the
// methods after it land where the runtime put them. Nothing here is a virtual destructor: COM
// vtables hold exactly the methods, in order, after IUnknown's three.
//
// tests/win/webview2/ checks every id and slot against Microsoft's own header.
#include <windows.h>

#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>

// COM interfaces have no destructor in their vtable; objects end through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace pellora::webview2_api {

// Declares a slot we never call. Its body only answers for our own objects that inherit it (the
// simulated runtime in tests); the real runtime's objects have their own methods there.
#define PELLORA_WEBVIEW2_UNUSED(name) \
  virtual HRESULT STDMETHODCALLTYPE unused_##name() { return E_NOTIMPL; }

// The GUID of the interface I, as its published id.
template <class I>
inline constexpr GUID iid_of = I::iid;

// ---- enumerations ------------------------------------------------------------------------------

enum PermissionKind : int {
  kPermissionUnknown = 0,
  kPermissionMicrophone = 1,
  kPermissionCamera = 2,
  kPermissionGeolocation = 3,
  kPermissionNotifications = 4,
  kPermissionOtherSensors = 5,
  kPermissionClipboardRead = 6,
};
enum PermissionState : int {
  kPermissionStateDefault = 0,
  kPermissionStateAllow = 1,
  kPermissionStateDeny = 2,
};
enum WebResourceContext : int {
  kWebResourceContextAll = 0,
};
enum KeyEventKind : int {
  kKeyDown = 0,
  kKeyUp = 1,
  kSystemKeyDown = 2,
  kSystemKeyUp = 3,
};
enum MoveFocusReason : int {
  kMoveFocusProgrammatic = 0,
  kMoveFocusNext = 1,
  kMoveFocusPrevious = 2,
};
struct PhysicalKeyStatus {
  UINT32 repeat_count;
  UINT32 scan_code;
  BOOL is_extended_key;
  BOOL is_menu_key_down;
  BOOL was_key_down;
  BOOL is_key_released;
};
enum ProcessFailedKind : int {
  kBrowserProcessExited = 0,
  kRenderProcessExited = 1,
  kRenderProcessUnresponsive = 2,
  kFrameRenderProcessExited = 3,
};

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceResponse;

// ---- completion and event handlers (we implement these) ---------------------------------------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  static constexpr GUID iid = {
      0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment* result) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr GUID iid = {
      0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Controller* result) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  static constexpr GUID iid = {
      0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR id) = 0;
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  static constexpr GUID iid = {
      0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR result_json) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2AcceleratorKeyPressedEventArgs;

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

// The title-changed event carries no arguments of its own; `args` is a bare IUnknown.
struct ICoreWebView2DocumentTitleChangedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0xf5f2b923, 0x953e, 0x4042, {0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

// A new document's content starts loading in the main frame; we use nothing of its arguments.
struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// A page asked to close its window (`window.close()`); the event has no arguments of its own.
struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x5c19e9e0, 0x092f, 0x486b, {0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

// A key the runtime counts as an accelerator, pressed or released while the page has the focus.
struct ICoreWebView2AcceleratorKeyPressedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Controller* sender,
                                           ICoreWebView2AcceleratorKeyPressedEventArgs* args) = 0;
};

// A newer runtime was installed while this one runs; the event has no arguments of its own.
struct ICoreWebView2NewBrowserVersionAvailableEventHandler : IUnknown {
  static constexpr GUID iid = {
      0xf9a2976e, 0xd34e, 0x44fc, {0xad, 0xee, 0x81, 0xb6, 0xb5, 0x7c, 0xa9, 0x14}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender, IUnknown* args) = 0;
};

// ---- environment options (we implement these and hand them to the runtime) --------------------

struct ICoreWebView2EnvironmentOptions : IUnknown {
  static constexpr GUID iid = {
      0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

struct ICoreWebView2CustomSchemeRegistration : IUnknown {
  static constexpr GUID iid = {
      0xd60ac92c, 0x37a6, 0x4b26, {0xa3, 0x9e, 0x95, 0xcf, 0xe5, 0x90, 0x47, 0xbb}};
  virtual HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has_authority) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has_authority) = 0;
};

// Asked for by the runtime through QueryInterface on the options object.
struct ICoreWebView2EnvironmentOptions4 : IUnknown {
  static constexpr GUID iid = {
      0xac52d13f, 0x0d38, 0x475a, {0x9d, 0xca, 0x87, 0x65, 0x80, 0xd6, 0x79, 0x3e}};
  virtual HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) = 0;
};

// ---- objects of the runtime (we call these) ----------------------------------------------------

struct ICoreWebView2Deferral : IUnknown {
  static constexpr GUID iid = {
      0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

struct ICoreWebView2HttpRequestHeaders : IUnknown {
  static constexpr GUID iid = {
      0xe86cac0e, 0x5523, 0x465c, {0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60}};
  virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  PELLORA_WEBVIEW2_UNUSED(GetHeaders)
  virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID iid = {
      0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  PELLORA_WEBVIEW2_UNUSED(put_Uri)
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  PELLORA_WEBVIEW2_UNUSED(put_Method)
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  PELLORA_WEBVIEW2_UNUSED(put_Content)
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

// Made by ICoreWebView2Environment::CreateWebResourceResponse and handed back whole; we call
// nothing on it, so it has no slots of ours.
struct ICoreWebView2WebResourceResponse : IUnknown {
  static constexpr GUID iid = {
      0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_IsRedirected)
  PELLORA_WEBVIEW2_UNUSED(get_RequestHeaders)
  PELLORA_WEBVIEW2_UNUSED(get_Cancel)
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct ICoreWebView2WindowFeatures : IUnknown {
  static constexpr GUID iid = {
      0x5eaf559f, 0xb46e, 0x4397, {0x88, 0x60, 0xe4, 0x22, 0xf2, 0x87, 0xff, 0x1e}};
  virtual HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Left(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Top(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* new_window) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_NewWindow)
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_Handled)
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(PermissionKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_State)
  virtual HRESULT STDMETHODCALLTYPE put_State(PermissionState state) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs2 : ICoreWebView2PermissionRequestedEventArgs {
  static constexpr GUID iid = {
      0x74d7127f, 0x9de6, 0x4200, {0x87, 0x34, 0x42, 0xd6, 0xfb, 0x4f, 0xf7, 0x41}};
  PELLORA_WEBVIEW2_UNUSED(get_Handled)
  PELLORA_WEBVIEW2_UNUSED(put_Handled)
};

// Reached through QueryInterface on the permission request's arguments.
struct ICoreWebView2PermissionRequestedEventArgs3 : ICoreWebView2PermissionRequestedEventArgs2 {
  static constexpr GUID iid = {
      0xe61670bc, 0x3dce, 0x4177, {0x86, 0xd2, 0xc6, 0x29, 0xae, 0x3c, 0xb6, 0xac}};
  PELLORA_WEBVIEW2_UNUSED(get_SavesInProfile)
  virtual HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL saves) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_Response)
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext* context) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  // The address of the document that posted the message, as the runtime knows it.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x9f760f8a, 0xfb79, 0x42be, {0x99, 0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7}};
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventKind(KeyEventKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(PhysicalKeyStatus* status) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_Handled)
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

struct ICoreWebView2Settings : IUnknown {
  static constexpr GUID iid = {
      0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  PELLORA_WEBVIEW2_UNUSED(get_IsScriptEnabled)
  PELLORA_WEBVIEW2_UNUSED(put_IsScriptEnabled)
  PELLORA_WEBVIEW2_UNUSED(get_IsWebMessageEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_AreDefaultScriptDialogsEnabled)
  PELLORA_WEBVIEW2_UNUSED(put_AreDefaultScriptDialogsEnabled)
  PELLORA_WEBVIEW2_UNUSED(get_IsStatusBarEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_AreDevToolsEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_AreDefaultContextMenusEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_AreHostObjectsAllowed)
  PELLORA_WEBVIEW2_UNUSED(put_AreHostObjectsAllowed)
  PELLORA_WEBVIEW2_UNUSED(get_IsZoomControlEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_IsBuiltInErrorPageEnabled)
  PELLORA_WEBVIEW2_UNUSED(put_IsBuiltInErrorPageEnabled)
};

struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  static constexpr GUID iid = {
      0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
  PELLORA_WEBVIEW2_UNUSED(get_UserAgent)
  PELLORA_WEBVIEW2_UNUSED(put_UserAgent)
};

// Reached through QueryInterface on the settings object.
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  static constexpr GUID iid = {
      0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
  PELLORA_WEBVIEW2_UNUSED(get_AreBrowserAcceleratorKeysEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) = 0;
};

struct ICoreWebView2 : IUnknown {
  static constexpr GUID iid = {
      0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  PELLORA_WEBVIEW2_UNUSED(NavigateToString)
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  PELLORA_WEBVIEW2_UNUSED(remove_NavigationStarting)
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(
      ICoreWebView2ContentLoadingEventHandler* handler, EventRegistrationToken* token) = 0;
  PELLORA_WEBVIEW2_UNUSED(remove_ContentLoading)
  PELLORA_WEBVIEW2_UNUSED(add_SourceChanged)
  PELLORA_WEBVIEW2_UNUSED(remove_SourceChanged)
  PELLORA_WEBVIEW2_UNUSED(add_HistoryChanged)
  PELLORA_WEBVIEW2_UNUSED(remove_HistoryChanged)
  PELLORA_WEBVIEW2_UNUSED(add_NavigationCompleted)
  PELLORA_WEBVIEW2_UNUSED(remove_NavigationCompleted)
  PELLORA_WEBVIEW2_UNUSED(add_FrameNavigationStarting)
  PELLORA_WEBVIEW2_UNUSED(remove_FrameNavigationStarting)
  PELLORA_WEBVIEW2_UNUSED(add_FrameNavigationCompleted)
  PELLORA_WEBVIEW2_UNUSED(remove_FrameNavigationCompleted)
  PELLORA_WEBVIEW2_UNUSED(add_ScriptDialogOpening)
  PELLORA_WEBVIEW2_UNUSED(remove_ScriptDialogOpening)
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
      ICoreWebView2PermissionRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  PELLORA_WEBVIEW2_UNUSED(remove_PermissionRequested)
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(
      ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token) = 0;
  PELLORA_WEBVIEW2_UNUSED(remove_ProcessFailed)
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) = 0;
  PELLORA_WEBVIEW2_UNUSED(RemoveScriptToExecuteOnDocumentCreated)
  virtual HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) = 0;
  PELLORA_WEBVIEW2_UNUSED(CapturePreview)
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  PELLORA_WEBVIEW2_UNUSED(PostWebMessageAsString)
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  PELLORA_WEBVIEW2_UNUSED(remove_WebMessageReceived)
  PELLORA_WEBVIEW2_UNUSED(CallDevToolsProtocolMethod)
  PELLORA_WEBVIEW2_UNUSED(get_BrowserProcessId)
  PELLORA_WEBVIEW2_UNUSED(get_CanGoBack)
  PELLORA_WEBVIEW2_UNUSED(get_CanGoForward)
  PELLORA_WEBVIEW2_UNUSED(GoBack)
  PELLORA_WEBVIEW2_UNUSED(GoForward)
  PELLORA_WEBVIEW2_UNUSED(GetDevToolsProtocolEventReceiver)
  PELLORA_WEBVIEW2_UNUSED(Stop)
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  PELLORA_WEBVIEW2_UNUSED(remove_NewWindowRequested)
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
      ICoreWebView2DocumentTitleChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  PELLORA_WEBVIEW2_UNUSED(remove_DocumentTitleChanged)
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  PELLORA_WEBVIEW2_UNUSED(AddHostObjectToScript)
  PELLORA_WEBVIEW2_UNUSED(RemoveHostObjectFromScript)
  PELLORA_WEBVIEW2_UNUSED(OpenDevToolsWindow)
  PELLORA_WEBVIEW2_UNUSED(add_ContainsFullScreenElementChanged)
  PELLORA_WEBVIEW2_UNUSED(remove_ContainsFullScreenElementChanged)
  PELLORA_WEBVIEW2_UNUSED(get_ContainsFullScreenElement)
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  PELLORA_WEBVIEW2_UNUSED(remove_WebResourceRequested)
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                                  WebResourceContext context) = 0;
  PELLORA_WEBVIEW2_UNUSED(RemoveWebResourceRequestedFilter)
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
      ICoreWebView2WindowCloseRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
};

struct ICoreWebView2Controller : IUnknown {
  static constexpr GUID iid = {
      0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  PELLORA_WEBVIEW2_UNUSED(get_IsVisible)
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_Bounds)
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  PELLORA_WEBVIEW2_UNUSED(get_ZoomFactor)
  PELLORA_WEBVIEW2_UNUSED(put_ZoomFactor)
  PELLORA_WEBVIEW2_UNUSED(add_ZoomFactorChanged)
  PELLORA_WEBVIEW2_UNUSED(remove_ZoomFactorChanged)
  PELLORA_WEBVIEW2_UNUSED(SetBoundsAndZoomFactor)
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;
  PELLORA_WEBVIEW2_UNUSED(add_MoveFocusRequested)
  PELLORA_WEBVIEW2_UNUSED(remove_MoveFocusRequested)
  PELLORA_WEBVIEW2_UNUSED(add_GotFocus)
  PELLORA_WEBVIEW2_UNUSED(remove_GotFocus)
  PELLORA_WEBVIEW2_UNUSED(add_LostFocus)
  PELLORA_WEBVIEW2_UNUSED(remove_LostFocus)
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token) = 0;
  PELLORA_WEBVIEW2_UNUSED(remove_AcceleratorKeyPressed)
  PELLORA_WEBVIEW2_UNUSED(get_ParentWindow)
  PELLORA_WEBVIEW2_UNUSED(put_ParentWindow)
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;
};

struct ICoreWebView2Environment : IUnknown {
  static constexpr GUID iid = {
      0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                            LPCWSTR headers, ICoreWebView2WebResourceResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                 EventRegistrationToken* token) = 0;
};

#undef PELLORA_WEBVIEW2_UNUSED

}  // namespace pellora::webview2_api

#pragma GCC diagnostic pop
