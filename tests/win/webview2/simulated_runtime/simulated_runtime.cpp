// A simulated WebView2 runtime client DLL for tests (README.md beside this file): implements the
// interfaces we declare, records each call in calls.log and raises the events commands.txt asks
// for, on the thread that created the environment, through that thread's message loop. Each web
// view's content is a child window of the host's window owned by a thread of the DLL's own, as the
// real runtime's belongs to its browser process: its keys never pass through the host's loop.
#include <shlwapi.h>
#include <windows.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "log_text.h"
#include "platform/win32/webview2/com_object.h"

namespace {

using namespace pellora::platform::win32::webview2;
using pellora::base::to_utf8;
using pellora::base::to_wide;

// ---- log, commands, tasks -----------------------------------------------------------------------

std::wstring g_folder;    // where calls.log and commands.txt are
std::wstring g_version;   // the version folder's name
HWND g_window = nullptr;  // message-only window of the UI thread
DWORD g_ui_thread = 0;
std::deque<std::function<void()>> g_tasks;
std::streamoff g_commands_read = 0;

std::string escape(const std::string& text) { return pellora::test::log_text(text); }
std::string escape(const std::wstring& text) { return escape(to_utf8(text)); }

void log(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  std::ofstream out((g_folder + L"\\calls.log").c_str(), std::ios::app | std::ios::binary);
  out << line << "\n";
}

void post(std::function<void()> task) {
  g_tasks.push_back(std::move(task));
  PostMessageW(g_window, WM_APP, 0, 0);
}

std::wstring own_folder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&own_folder), &self);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  std::wstring text(path, n);
  return text.substr(0, text.find_last_of(L'\\'));
}

// <version>\EBWebView\x64\ -> <version>
std::wstring version_of(const std::wstring& dll_folder) {
  std::wstring folder = dll_folder;
  for (int up = 0; up < 2; ++up) folder = folder.substr(0, folder.find_last_of(L'\\'));
  return folder.substr(folder.find_last_of(L'\\') + 1);
}

bool wildcard_match(const std::wstring& pattern, const std::wstring& text) {
  std::size_t p = 0, t = 0, star = std::wstring::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// ---- failures a test asks for ------------------------------------------------------------------

struct Failure {
  HRESULT result = S_OK;
  int remaining = 0;
  // Whether the next creation of this kind fails; counts it.
  bool take() {
    if (remaining <= 0) return false;
    --remaining;
    return true;
  }
};
Failure g_environment_failure, g_controller_failure;

// "environment:0x80004005:2,controller:0x80070005:1": the next creations of each kind that fail.
void read_failures(const std::wstring& text) {
  std::wstringstream in(text);
  std::wstring item;
  while (std::getline(in, item, L',')) {
    std::size_t a = item.find(L':'), b = item.find(L':', a + 1);
    if (a == std::wstring::npos || b == std::wstring::npos) continue;
    Failure failure{
        static_cast<HRESULT>(std::wcstoul(item.substr(a + 1, b - a - 1).c_str(), nullptr, 16)),
        _wtoi(item.substr(b + 1).c_str())};
    if (item.substr(0, a) == L"environment") g_environment_failure = failure;
    if (item.substr(0, a) == L"controller") g_controller_failure = failure;
  }
}

std::string hresult_text(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

// Calls on an object whose browser process is gone fail with the code the documentation gives for
// calls on a closed controller's objects (what the real runtime answers here is not verified).
constexpr HRESULT kGone = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// ---- the content thread -------------------------------------------------------------------------

// One thread stands for the browser process and owns every content window. Its input is joined to
// the host's UI thread, as Windows joins a child window's owner to its parent's, so focus moves
// between the two and the keys typed into the page arrive on this thread alone.
constexpr UINT kMakeContent = WM_APP + 1;     // to the content thread: lParam a ContentRequest*
constexpr UINT kDestroyContent = WM_APP + 2;  // to the content thread: wParam the window
constexpr UINT kFocusContent = WM_APP + 3;    // to the content thread: wParam the window
constexpr UINT kAcceleratorKey = WM_APP + 4;  // to the UI thread: lParam a KeyEvent*
constexpr wchar_t kContentClass[] = L"PelloraSimulatedWebContent";
HWND g_content_host = nullptr;

struct ContentRequest {
  HWND parent;
  int view;
};

struct KeyEvent {
  int view;
  api::KeyEventKind kind;
  UINT key;
  LPARAM lparam;
};

std::string modifiers_text() {
  std::string text;
  if (GetKeyState(VK_CONTROL) < 0) text += "ctrl+";
  if (GetKeyState(VK_SHIFT) < 0) text += "shift+";
  if (GetKeyState(VK_MENU) < 0) text += "alt+";
  return text.empty() ? "-" : text.substr(0, text.size() - 1);
}

// As the runtime counts them: a key with Ctrl or Alt held, or one that types no character;
// Escape always; Shift never.
bool is_accelerator(UINT key) {
  if (key == VK_SHIFT || key == VK_LSHIFT || key == VK_RSHIFT) return false;
  if (key == VK_ESCAPE) return true;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return true;
  return MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) == 0;
}

LRESULT CALLBACK content_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const int view = static_cast<int>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_SETFOCUS:
      log({"page-focused", std::to_string(view)});
      return 0;
    case WM_LBUTTONDOWN:  // a click into the page gives it the focus
      SetFocus(window);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      const UINT key = static_cast<UINT>(wparam);
      bool handled = false;
      if (is_accelerator(key)) {
        KeyEvent event{view,
                       message == WM_KEYDOWN      ? api::kKeyDown
                       : message == WM_KEYUP      ? api::kKeyUp
                       : message == WM_SYSKEYDOWN ? api::kSystemKeyDown
                                                  : api::kSystemKeyUp,
                       key, lparam};
        handled = SendMessageW(g_window, kAcceleratorKey, 0, reinterpret_cast<LPARAM>(&event)) != 0;
      }
      if (down && !handled) {
        log({"page-key", std::to_string(view), std::to_string(key), modifiers_text()});
      }
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT CALLBACK content_host_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kMakeContent: {
      auto* request = reinterpret_cast<ContentRequest*>(lparam);
      AttachThreadInput(GetCurrentThreadId(), g_ui_thread, TRUE);
      HWND content = CreateWindowExW(0, kContentClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                     request->parent, nullptr, GetModuleHandleW(nullptr), nullptr);
      if (content) SetWindowLongPtrW(content, GWLP_USERDATA, request->view);
      return reinterpret_cast<LRESULT>(content);
    }
    case kDestroyContent:
      DestroyWindow(reinterpret_cast<HWND>(wparam));
      return 0;
    case kFocusContent:
      SetFocus(reinterpret_cast<HWND>(wparam));
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

DWORD WINAPI content_thread(LPVOID started) {
  WNDCLASSW content_class{};
  content_class.lpfnWndProc = content_procedure;
  content_class.hInstance = GetModuleHandleW(nullptr);
  content_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  content_class.lpszClassName = kContentClass;
  RegisterClassW(&content_class);
  WNDCLASSW host_class{};
  host_class.lpfnWndProc = content_host_procedure;
  host_class.hInstance = GetModuleHandleW(nullptr);
  host_class.lpszClassName = L"PelloraSimulatedBrowserProcess";
  RegisterClassW(&host_class);
  g_content_host = CreateWindowW(host_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, host_class.hInstance, nullptr);
  SetEvent(static_cast<HANDLE>(started));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

void start_content_thread() {
  if (g_content_host) return;
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, content_thread, started, 0, nullptr);
  WaitForSingleObject(started, 10000);
  CloseHandle(started);
  if (thread) CloseHandle(thread);
}

HWND make_content(HWND parent, int view) {
  start_content_thread();
  ContentRequest request{parent, view};
  return reinterpret_cast<HWND>(
      SendMessageW(g_content_host, kMakeContent, 0, reinterpret_cast<LPARAM>(&request)));
}

// ---- event arguments ----------------------------------------------------------------------------

// Ends an event once its handlers are done: right after them, or when the deferral one of them
// took is completed.
struct EventEnd {
  bool deferred = false;
  bool ended = false;
  std::function<void()> finish;
  void end() {
    if (ended) return;
    ended = true;
    finish();
  }
};

class Deferral final : public ComObject<api::ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::shared_ptr<EventEnd> end) : end_(std::move(end)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    auto end = end_;
    post([end] { end->end(); });
    return S_OK;
  }

 private:
  std::shared_ptr<EventEnd> end_;
};

HRESULT take_deferral(const std::shared_ptr<EventEnd>& end, api::ICoreWebView2Deferral** out) {
  end->deferred = true;
  *out = new Deferral(end);
  return S_OK;
}

class NavigationArgs final : public ComObject<api::ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationArgs(std::wstring uri, bool user) : uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return (*uri = give_string(uri_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    *user = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  bool user_;
  bool cancel_ = false;
};

struct Features {
  bool has_position = false, has_size = false;
  UINT32 left = 0, top = 0, width = 0, height = 0;
};

class WindowFeatures final : public ComObject<api::ICoreWebView2WindowFeatures> {
 public:
  explicit WindowFeatures(Features f) : f_(f) {}
  HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* v) override { return *v = f_.has_position, S_OK; }
  HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* v) override { return *v = f_.has_size, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Left(UINT32* v) override { return *v = f_.left, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Top(UINT32* v) override { return *v = f_.top, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Height(UINT32* v) override { return *v = f_.height, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Width(UINT32* v) override { return *v = f_.width, S_OK; }

 private:
  Features f_;
};

class NewWindowArgs final : public ComObject<api::ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(std::wstring uri, bool user, Features features, std::shared_ptr<EventEnd> end)
      : uri_(std::move(uri)), user_(user), features_(features), end_(std::move(end)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return (*uri = give_string(uri_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(api::ICoreWebView2* web_view) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    *user = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(api::ICoreWebView2Deferral** out) override {
    return take_deferral(end_, out);
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(api::ICoreWebView2WindowFeatures** out) override {
    *out = new WindowFeatures(features_);
    return S_OK;
  }
  api::ICoreWebView2* new_window() const { return new_window_.get(); }
  bool handled() const { return handled_; }

 private:
  std::wstring uri_;
  bool user_;
  Features features_;
  std::shared_ptr<EventEnd> end_;
  ComRef<api::ICoreWebView2> new_window_;
  bool handled_ = false;
};

class PermissionArgs final : public ComObject<api::ICoreWebView2PermissionRequestedEventArgs3> {
 public:
  PermissionArgs(std::wstring uri, int kind, bool user, std::shared_ptr<EventEnd> end)
      : uri_(std::move(uri)), kind_(kind), user_(user), end_(std::move(end)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override {
    if (IsEqualIID(wanted, api::iid_of<api::ICoreWebView2PermissionRequestedEventArgs>) ||
        IsEqualIID(wanted, api::iid_of<api::ICoreWebView2PermissionRequestedEventArgs2>)) {
      *out = static_cast<api::ICoreWebView2PermissionRequestedEventArgs3*>(this);
      AddRef();
      return S_OK;
    }
    return ComObject::QueryInterface(wanted, out);
  }
  // The runtime keeps the answer in the profile unless told otherwise: the host's answer as well
  // as the user's answer to the runtime's own prompt, which the runtime then gives by itself.
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL saves) override {
    saves_in_profile_ = saves != FALSE;
    return S_OK;
  }
  const char* kept() const { return saves_in_profile_ ? "in-profile" : "this-request"; }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return (*uri = give_string(uri_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(api::PermissionKind* kind) override {
    *kind = static_cast<api::PermissionKind>(kind_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    *user = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(api::PermissionState state) override {
    state_ = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(api::ICoreWebView2Deferral** out) override {
    return take_deferral(end_, out);
  }
  const char* answer() const {
    switch (state_) {
      case api::kPermissionStateAllow:
        return "allow";
      case api::kPermissionStateDeny:
        return "deny";
      default:
        return "default";
    }
  }

 private:
  std::wstring uri_;
  int kind_;
  bool user_;
  std::shared_ptr<EventEnd> end_;
  api::PermissionState state_ = api::kPermissionStateDefault;
  bool saves_in_profile_ = true;
};

class RequestHeaders final : public ComObject<api::ICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(std::map<std::wstring, std::wstring> headers)
      : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    auto it = find(name);
    if (it == headers_.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return (*value = give_string(it->second)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    *contains = find(name) != headers_.end();
    return S_OK;
  }

 private:
  std::map<std::wstring, std::wstring>::const_iterator find(LPCWSTR name) const {
    for (auto it = headers_.begin(); it != headers_.end(); ++it) {
      if (_wcsicmp(it->first.c_str(), name) == 0) return it;
    }
    return headers_.end();
  }
  std::map<std::wstring, std::wstring> headers_;
};

class Request final : public ComObject<api::ICoreWebView2WebResourceRequest> {
 public:
  Request(std::wstring uri, std::wstring method, std::map<std::wstring, std::wstring> headers,
          std::string body)
      : uri_(std::move(uri)),
        method_(std::move(method)),
        headers_(std::move(headers)),
        body_(std::move(body)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return (*uri = give_string(uri_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    return (*method = give_string(method_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    *content = nullptr;  // a request without a body has no stream, as with the runtime
    if (body_.empty()) return S_OK;
    *content = SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()),
                                 static_cast<UINT>(body_.size()));
    return *content ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(api::ICoreWebView2HttpRequestHeaders** out) override {
    *out = new RequestHeaders(headers_);
    return S_OK;
  }

 private:
  std::wstring uri_, method_;
  std::map<std::wstring, std::wstring> headers_;
  std::string body_;
};

// What CreateWebResourceResponse made: the test reads it back from the log.
class Response final : public ComObject<api::ICoreWebView2WebResourceResponse> {
 public:
  Response(std::string body_, int status_, std::wstring reason_, std::wstring headers_)
      : body(std::move(body_)),
        status(status_),
        reason(std::move(reason_)),
        headers(std::move(headers_)) {}
  std::string body;
  int status;
  std::wstring reason, headers;
};

class ResourceArgs final : public ComObject<api::ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ResourceArgs(api::ICoreWebView2WebResourceRequest* request, std::shared_ptr<EventEnd> end)
      : request_(ComRef<api::ICoreWebView2WebResourceRequest>::adopt(request)),
        end_(std::move(end)) {}
  HRESULT STDMETHODCALLTYPE get_Request(api::ICoreWebView2WebResourceRequest** out) override {
    *out = request_.get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(api::ICoreWebView2WebResourceResponse* response) override {
    response_ = ComRef<api::ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(api::ICoreWebView2Deferral** out) override {
    return take_deferral(end_, out);
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(api::WebResourceContext* context) override {
    *context = api::kWebResourceContextAll;
    return S_OK;
  }
  Response* response() const { return static_cast<Response*>(response_.get()); }

 private:
  ComRef<api::ICoreWebView2WebResourceRequest> request_;
  std::shared_ptr<EventEnd> end_;
  ComRef<api::ICoreWebView2WebResourceResponse> response_;
};

class ProcessFailedArgs final : public ComObject<api::ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(api::ProcessFailedKind* kind) override {
    *kind = static_cast<api::ProcessFailedKind>(kind_);
    return S_OK;
  }

 private:
  int kind_;
};

class MessageArgs final : public ComObject<api::ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring json)
      : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    return (*out = give_string(source_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    return (*out = give_string(json_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    // Only a JSON string is a string message; its unquoting is beyond what the tests send.
    *out = nullptr;
    if (json_.size() < 2 || json_.front() != L'"') return E_INVALIDARG;
    return (*out = give_string(json_.substr(1, json_.size() - 2))) ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::wstring source_, json_;
};

class AcceleratorArgs final : public ComObject<api::ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  explicit AcceleratorArgs(const KeyEvent& event) : event_(event) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(api::KeyEventKind* kind) override {
    *kind = event_.kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
    *key = event_.key;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override {
    *lparam = static_cast<INT>(event_.lparam);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(api::PhysicalKeyStatus* status) override {
    const auto l = static_cast<UINT32>(event_.lparam);
    *status = {l & 0xFFFF,          (l >> 16) & 0xFF,    BOOL((l >> 24) & 1),
               BOOL((l >> 29) & 1), BOOL((l >> 30) & 1), BOOL((l >> 31) & 1)};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  bool handled() const { return handled_; }

 private:
  KeyEvent event_;
  bool handled_ = false;
};

// ---- settings, web view, controller, environment ---------------------------------------------

class Settings final : public ComObject<api::ICoreWebView2Settings3> {
 public:
  explicit Settings(int view) : view_(view) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override {
    if (IsEqualIID(wanted, api::iid_of<api::ICoreWebView2Settings>) ||
        IsEqualIID(wanted, api::iid_of<api::ICoreWebView2Settings2>)) {
      *out = static_cast<api::ICoreWebView2Settings3*>(this);
      AddRef();
      return S_OK;
    }
    return ComObject::QueryInterface(wanted, out);
  }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL on) override {
    return set("web-message", on);
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) override {
    return set("status-bar", on);
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override {
    return set("dev-tools", on);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override {
    return set("context-menus", on);
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL on) override {
    return set("accelerator-keys", on);
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override {
    return set("zoom-control", on);
  }

 private:
  HRESULT set(const char* name, BOOL on) {
    log({"settings", std::to_string(view_), name, on ? "on" : "off"});
    return S_OK;
  }
  int view_;
};

template <class Handler>
struct HandlerList {
  std::vector<std::pair<INT64, ComRef<Handler>>> entries;
  HRESULT add(Handler* handler, EventRegistrationToken* token, INT64& next) {
    if (!handler || !token) return E_POINTER;
    token->value = ++next;
    entries.emplace_back(token->value, ComRef<Handler>::share(handler));
    return S_OK;
  }
  // A copy, so a handler may add or remove handlers while the event runs.
  std::vector<ComRef<Handler>> snapshot() const {
    std::vector<ComRef<Handler>> out;
    for (const auto& e : entries) out.push_back(e.second);
    return out;
  }
};

class WebView;
std::vector<ComRef<WebView>> g_views;
class Environment;
Environment* g_environment = nullptr;

class WebView final : public ComObject<api::ICoreWebView2> {
 public:
  explicit WebView(int number) : number_(number) {}
  int number() const { return number_; }
  std::string n() const { return std::to_string(number_); }
  bool gone() const { return gone_; }
  HRESULT gone_call(const char* method) const {
    log({"gone-call", n(), method});
    return kGone;
  }
  HWND content() const { return content_; }
  void attach(api::ICoreWebView2Controller* controller, HWND content) {
    controller_ = controller;
    content_ = content;
  }
  void destroy_content() {
    if (content_ && g_content_host) {
      SendMessageW(g_content_host, kDestroyContent, reinterpret_cast<WPARAM>(content_), 0);
    }
    content_ = nullptr;
  }
  HRESULT add_accelerator_handler(api::ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                  EventRegistrationToken* token) {
    return accelerator_key_pressed_.add(h, token, tokens_);
  }
  // The page's key, offered to the host first; true when a handler took it.
  bool offer_key(const KeyEvent& event) {
    if (gone_ || !controller_) return false;
    auto args = ComRef<AcceleratorArgs>::adopt(new AcceleratorArgs(event));
    for (auto& h : accelerator_key_pressed_.snapshot()) h->Invoke(controller_, args.get());
    if (args->handled() && (event.kind == api::kKeyDown || event.kind == api::kSystemKeyDown)) {
      log({"key-handled", n(), std::to_string(event.key)});
    }
    return args->handled();
  }
  // Handed over as a request's new window: the documented order says the view's scripts must be
  // added (their completions delivered) before, and its resource filters set after.
  void hand_over() {
    if (pending_scripts_ > 0) {
      log({"new-window-error", n(), std::to_string(pending_scripts_) + " scripts not yet added"});
    }
    if (!filters_.empty()) {
      log({"filters-dropped", n(), std::to_string(filters_.size())});
      filters_.clear();
    }
  }
  bool navigated() const { return !source_.empty(); }

  HRESULT STDMETHODCALLTYPE get_Settings(api::ICoreWebView2Settings** out) override {
    *out = new Settings(number_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    return (*uri = give_string(source_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (gone_) return gone_call("Navigate");
    log({"navigate", n(), escape(std::wstring(uri))});
    std::wstring target = uri;
    AddRef();
    post([this, target] {
      start_navigation(target, false);
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      api::ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken* token) override {
    return navigation_starting_.add(h, token, tokens_);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(api::ICoreWebView2ContentLoadingEventHandler* h,
                                               EventRegistrationToken* token) override {
    return content_loading_.add(h, token, tokens_);
  }
  HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(api::ICoreWebView2PermissionRequestedEventHandler* h,
                          EventRegistrationToken* token) override {
    return permission_requested_.add(h, token, tokens_);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(api::ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* token) override {
    return process_failed_.add(h, token, tokens_);
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      api::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    if (gone_) return gone_call("AddScriptToExecuteOnDocumentCreated");
    log({"add-script", n(), escape(std::wstring(script))});
    std::wstring id = std::to_wstring(++scripts_);
    auto handler =
        ComRef<api::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(done);
    // The script takes effect when its completion is delivered, later on the loop.
    ++pending_scripts_;
    AddRef();
    post([this, handler, id] {
      --pending_scripts_;
      if (handler) handler->Invoke(S_OK, id.c_str());
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, api::ICoreWebView2ExecuteScriptCompletedHandler* done) override {
    if (gone_) return gone_call("ExecuteScript");
    log({"execute-script", n(), escape(std::wstring(script))});
    auto handler = ComRef<api::ICoreWebView2ExecuteScriptCompletedHandler>::share(done);
    if (handler) post([handler] { handler->Invoke(S_OK, L"null"); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (gone_) return gone_call("Reload");
    log({"reload", n(), escape(source_)});
    // The document is asked for again as any navigation is: the host hears NavigationStarting.
    if (!source_.empty()) {
      std::wstring again = source_;
      AddRef();
      post([this, again] {
        start_navigation(again, false);
        Release();
      });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    log({"post-message", n(), escape(std::wstring(json))});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      api::ICoreWebView2WebMessageReceivedEventHandler* h, EventRegistrationToken* token) override {
    return web_message_received_.add(h, token, tokens_);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      api::ICoreWebView2NewWindowRequestedEventHandler* h, EventRegistrationToken* token) override {
    return new_window_requested_.add(h, token, tokens_);
  }
  HRESULT STDMETHODCALLTYPE
  add_DocumentTitleChanged(api::ICoreWebView2DocumentTitleChangedEventHandler* h,
                           EventRegistrationToken* token) override {
    return title_changed_.add(h, token, tokens_);
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
    return (*title = give_string(title_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(api::ICoreWebView2WebResourceRequestedEventHandler* h,
                           EventRegistrationToken* token) override {
    return resource_requested_.add(h, token, tokens_);
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, api::WebResourceContext context) override {
    log({"filter", n(), escape(std::wstring(uri)), std::to_string(context)});
    filters_.emplace_back(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WindowCloseRequested(api::ICoreWebView2WindowCloseRequestedEventHandler* h,
                           EventRegistrationToken* token) override {
    return window_close_requested_.add(h, token, tokens_);
  }

  // ---- events a test raises ----

  void start_navigation(const std::wstring& uri, bool user) {
    start_navigation(std::vector<std::wstring>{uri}, user);
  }

  // A main-frame navigation through the server's redirects: as the runtime does, each hop raises
  // NavigationStarting again (the same navigation, its IsUserInitiated kept, IsRedirected set);
  // a cancelled hop ends the navigation there and the document that was showing stays.
  void start_navigation(const std::vector<std::wstring>& hops, bool user) {
    for (std::size_t i = 0; i < hops.size(); ++i) {
      auto args = ComRef<NavigationArgs>::adopt(new NavigationArgs(hops[i], user));
      for (auto& h : navigation_starting_.snapshot()) h->Invoke(this, args.get());
      if (args->cancelled()) {
        log({"navigation-cancelled", n(), escape(hops[i])});
        return;
      }
      if (i + 1 < hops.size()) log({"redirected", n(), escape(hops[i]), escape(hops[i + 1])});
    }
    const std::wstring& uri = hops.back();
    log({"navigated", n(), escape(uri)});
    source_ = uri;
    // The new document commits: its content starts loading.
    for (auto& h : content_loading_.snapshot()) h->Invoke(this, nullptr);
  }

  void frame_navigation(const std::wstring& uri) {
    // Sub-frame navigations raise FrameNavigationStarting, which nobody here subscribes to.
    log({"frame-navigated", n(), escape(uri)});
  }

  void request_new_window(const std::wstring& uri, bool user, Features features) {
    auto end = std::make_shared<EventEnd>();
    auto args = ComRef<NewWindowArgs>::adopt(new NewWindowArgs(uri, user, features, end));
    AddRef();
    end->finish = [this, args, uri] {
      if (auto* opened = args->new_window()) {
        auto* view = static_cast<WebView*>(opened);
        if (!view->source_.empty()) {
          log({"new-window-error", n(), "the web view handed back has navigated already"});
        } else {
          log({"new-window-opened", n(), view->n(), escape(uri)});
          view->start_navigation(uri, false);
        }
      } else if (args->handled()) {
        log({"new-window-handled", n(), escape(uri)});
      } else {
        log({"new-window-default", n(), escape(uri)});
      }
      Release();
    };
    for (auto& h : new_window_requested_.snapshot()) h->Invoke(this, args.get());
    if (!end->deferred) end->end();
  }

  void request_permission(int kind, const std::wstring& uri, bool user) {
    auto end = std::make_shared<EventEnd>();
    auto args = ComRef<PermissionArgs>::adopt(new PermissionArgs(uri, kind, user, end));
    AddRef();
    end->finish = [this, args, kind] {
      log({"permission-answered", n(), std::to_string(kind), args->answer(), args->kept()});
      Release();
    };
    for (auto& h : permission_requested_.snapshot()) h->Invoke(this, args.get());
    if (!end->deferred) end->end();
  }

  void request_resource(const std::wstring& uri, const std::wstring& origin,
                        const std::wstring& method, const std::string& body) {
    bool filtered = false;
    for (const auto& f : filters_) filtered = filtered || wildcard_match(f, uri);
    if (!filtered) {
      log({"resource-unfiltered", n(), escape(uri)});
      return;
    }
    std::map<std::wstring, std::wstring> headers;
    if (origin != L"-") headers[L"Origin"] = origin;
    auto end = std::make_shared<EventEnd>();
    auto args =
        ComRef<ResourceArgs>::adopt(new ResourceArgs(new Request(uri, method, headers, body), end));
    AddRef();
    end->finish = [this, args, uri] {
      if (auto* r = args->response()) {
        log({"resource-response", n(), escape(uri), std::to_string(r->status), escape(r->reason),
             escape(r->headers), escape(r->body)});
      } else {
        log({"resource-passed-on", n(), escape(uri)});
      }
      Release();
    };
    for (auto& h : resource_requested_.snapshot()) h->Invoke(this, args.get());
    if (!end->deferred) end->end();
  }

  void receive_message(const std::wstring& source, const std::wstring& json) {
    auto args = ComRef<MessageArgs>::adopt(new MessageArgs(source, json));
    for (auto& h : web_message_received_.snapshot()) h->Invoke(this, args.get());
  }

  void change_title(const std::wstring& title) {
    title_ = title;
    for (auto& h : title_changed_.snapshot()) h->Invoke(this, nullptr);
  }

  void fail_process(int kind) {
    // The browser process takes every window of its views with it; their objects stay, dead.
    if (kind == api::kBrowserProcessExited) {
      gone_ = true;
      destroy_content();
    }
    auto args = ComRef<ProcessFailedArgs>::adopt(new ProcessFailedArgs(kind));
    for (auto& h : process_failed_.snapshot()) h->Invoke(this, args.get());
    log({"process-failed", n(), std::to_string(kind)});  // after what the handlers did
  }

  void request_close() {
    for (auto& h : window_close_requested_.snapshot()) h->Invoke(this, nullptr);
    log({"window-close-requested", n()});
  }

 private:
  int number_;
  INT64 tokens_ = 0;
  int scripts_ = 0;
  int pending_scripts_ = 0;
  bool gone_ = false;
  api::ICoreWebView2Controller* controller_ = nullptr;  // the controller holds the view
  HWND content_ = nullptr;
  std::wstring source_, title_;
  std::vector<std::wstring> filters_;
  HandlerList<api::ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  HandlerList<api::ICoreWebView2ContentLoadingEventHandler> content_loading_;
  HandlerList<api::ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
  HandlerList<api::ICoreWebView2ProcessFailedEventHandler> process_failed_;
  HandlerList<api::ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
  HandlerList<api::ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
  HandlerList<api::ICoreWebView2DocumentTitleChangedEventHandler> title_changed_;
  HandlerList<api::ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
  HandlerList<api::ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested_;
  HandlerList<api::ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_pressed_;
};

HRESULT NewWindowArgs::put_NewWindow(api::ICoreWebView2* web_view) {
  if (web_view) static_cast<WebView*>(web_view)->hand_over();
  new_window_ = ComRef<api::ICoreWebView2>::share(web_view);
  return S_OK;
}

class Controller final : public ComObject<api::ICoreWebView2Controller> {
 public:
  explicit Controller(WebView* view) : view_(ComRef<WebView>::share(view)) {}
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    if (view_->gone()) return view_->gone_call("put_IsVisible");
    log({"visible", view_->n(), visible ? "on" : "off"});
    if (view_->content()) ShowWindow(view_->content(), visible ? SW_SHOWNA : SW_HIDE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    if (view_->gone()) return view_->gone_call("put_Bounds");
    log({"bounds", view_->n(), std::to_string(r.left), std::to_string(r.top),
         std::to_string(r.right - r.left), std::to_string(r.bottom - r.top)});
    if (view_->content()) {
      SetWindowPos(view_->content(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return S_OK;
  }
  // The page takes the keyboard focus only when asked, as with the runtime.
  HRESULT STDMETHODCALLTYPE MoveFocus(int reason) override {
    if (view_->gone()) return view_->gone_call("MoveFocus");
    log({"focus", view_->n(), std::to_string(reason)});
    if (view_->content()) {
      SendMessageW(g_content_host, kFocusContent, reinterpret_cast<WPARAM>(view_->content()), 0);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(api::ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                            EventRegistrationToken* token) override {
    return view_->add_accelerator_handler(h, token);
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    if (view_->gone()) return view_->gone_call("NotifyParentWindowPositionChanged");
    log({"parent-moved", view_->n()});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    log({"close", view_->n()});
    view_->destroy_content();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(api::ICoreWebView2** out) override {
    *out = view_.get();
    (*out)->AddRef();
    return S_OK;
  }

 private:
  ComRef<WebView> view_;
};

std::string read_stream(IStream* stream) {
  std::string body;
  if (!stream) return body;
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  char buffer[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) body.append(buffer, got);
  return body;
}

class Environment final : public ComObject<api::ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, api::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    if (gone_) {
      log({"gone-call", "-", "CreateCoreWebView2Controller"});
      return kGone;
    }
    if (!IsWindow(parent)) return E_INVALIDARG;
    if (g_controller_failure.take()) {
      const HRESULT failure = g_controller_failure.result;
      log({"create-controller-failed", hresult_text(failure)});
      auto handler =
          ComRef<api::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(done);
      post([handler, failure] { handler->Invoke(failure, nullptr); });
      return S_OK;
    }
    int number = static_cast<int>(g_views.size());
    g_views.push_back(ComRef<WebView>::adopt(new WebView(number)));
    wchar_t title[256] = L"";
    GetWindowTextW(parent, title, 256);
    log({"create-controller", std::to_string(number), escape(std::wstring(title))});
    auto handler =
        ComRef<api::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(done);
    post([handler, number, parent] {
      WebView& view = *g_views[number].get();
      auto controller = ComRef<Controller>::adopt(new Controller(&view));
      view.attach(controller.get(), IsWindow(parent) ? make_content(parent, number) : nullptr);
      handler->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            api::ICoreWebView2WebResourceResponse** out) override {
    *out =
        new Response(read_stream(content), status, reason ? reason : L"", headers ? headers : L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return (*version = give_string(g_version)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE
  add_NewBrowserVersionAvailable(api::ICoreWebView2NewBrowserVersionAvailableEventHandler* h,
                                 EventRegistrationToken* token) override {
    return new_version_available_.add(h, token, tokens_);
  }

  void announce_new_version() {
    for (auto& h : new_version_available_.snapshot()) h->Invoke(this, nullptr);
    log({"new-browser-version-announced"});
  }
  // Its browser process ended: every view of it fails, and the environment is of no more use.
  void browser_exited() {
    gone_ = true;
    for (auto& view : g_views) {
      if (!view->gone()) view->fail_process(api::kBrowserProcessExited);
    }
    log({"browser-exited"});
  }

 private:
  bool gone_ = false;
  INT64 tokens_ = 0;
  HandlerList<api::ICoreWebView2NewBrowserVersionAvailableEventHandler> new_version_available_;
};

// ---- commands -----------------------------------------------------------------------------------

std::vector<std::wstring> split_tabs(const std::wstring& line) {
  std::vector<std::wstring> fields;
  std::wstringstream in(line);
  std::wstring field;
  while (std::getline(in, field, L'\t')) fields.push_back(field);
  return fields;
}

void run_command(const std::wstring& line) {
  auto f = split_tabs(line);
  auto arg = [&](std::size_t i) { return i < f.size() ? f[i] : std::wstring(); };
  // Commands of the runtime as a whole.
  if (!f.empty() && (f[0] == L"browser-exit" || f[0] == L"new-browser-version")) {
    if (!g_environment) {
      log({"command-error", "no environment", escape(line)});
    } else if (f[0] == L"browser-exit") {
      Environment* ended = g_environment;
      g_environment = nullptr;  // the next creation starts a browser process of its own
      ended->browser_exited();
    } else {
      g_environment->announce_new_version();
    }
    return;
  }
  if (!f.empty() && f[0] == L"fail") {
    read_failures(arg(1));
    log({"failures-set", escape(arg(1))});
    return;
  }
  if (f.size() < 2) return;
  int number = _wtoi(f[1].c_str());
  if (number < 0 || number >= static_cast<int>(g_views.size())) {
    log({"command-error", "no web view " + to_utf8(f[1]), escape(line)});
    return;
  }
  WebView& view = *g_views[number].get();
  const std::wstring& verb = f[0];
  bool user = false;
  for (const auto& field : f) user = user || field == L"user";
  if (verb == L"navigation" && arg(2) == L"main") {
    view.start_navigation(arg(3), user);
  } else if (verb == L"redirect") {
    std::vector<std::wstring> hops;
    for (std::size_t i = 2; i < f.size(); ++i)
      if (f[i] != L"user") hops.push_back(f[i]);
    if (!hops.empty()) view.start_navigation(hops, user);
  } else if (verb == L"navigation" && arg(2) == L"frame") {
    view.frame_navigation(arg(3));
  } else if (verb == L"new-window") {
    Features features;
    std::size_t at = arg(3) == L"user" ? 4 : 3;
    if (f.size() >= at + 4) {
      features.has_position = features.has_size = true;
      features.left = static_cast<UINT32>(_wtoi(f[at].c_str()));
      features.top = static_cast<UINT32>(_wtoi(f[at + 1].c_str()));
      features.width = static_cast<UINT32>(_wtoi(f[at + 2].c_str()));
      features.height = static_cast<UINT32>(_wtoi(f[at + 3].c_str()));
    }
    view.request_new_window(arg(2), user, features);
  } else if (verb == L"permission") {
    view.request_permission(_wtoi(arg(2).c_str()), arg(3), user);
  } else if (verb == L"resource") {
    view.request_resource(arg(2), arg(3), arg(4).empty() ? L"GET" : arg(4), to_utf8(arg(5)));
  } else if (verb == L"message") {
    view.receive_message(arg(2), arg(3));
  } else if (verb == L"title") {
    view.change_title(arg(2));
  } else if (verb == L"process-failed") {
    view.fail_process(_wtoi(arg(2).c_str()));
  } else if (verb == L"window-close") {
    view.request_close();
  } else {
    log({"command-error", "unknown command", escape(line)});
  }
}

// Runs each complete line appended to commands.txt since the last poll.
void poll_commands() {
  std::ifstream in((g_folder + L"\\commands.txt").c_str(), std::ios::binary);
  if (!in) return;
  in.seekg(g_commands_read);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no line break yet: the test is still writing it
    g_commands_read = in.tellg();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) run_command(to_wide(line));
  }
}

constexpr UINT_PTR kPollTimer = 1;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP) {
    while (!g_tasks.empty()) {
      auto task = std::move(g_tasks.front());
      g_tasks.pop_front();
      task();
    }
    return 0;
  }
  if (message == WM_TIMER && wparam == kPollTimer) {
    poll_commands();
    return 0;
  }
  if (message == kAcceleratorKey) {
    const auto& event = *reinterpret_cast<const KeyEvent*>(lparam);
    if (event.view < 0 || event.view >= static_cast<int>(g_views.size())) return 0;
    return g_views[event.view]->offer_key(event) ? 1 : 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void start_on_this_thread() {
  if (g_window) return;
  g_ui_thread = GetCurrentThreadId();
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_procedure;
  // The class belongs to this copy of the DLL: a process that loads two installs (a test of
  // loaders' choices) has two, each with its own tasks.
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&own_folder), &self);
  window_class.hInstance = self;
  window_class.lpszClassName = L"PelloraSimulatedWebView2Runtime";
  RegisterClassW(&window_class);
  g_window = CreateWindowW(window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           window_class.hInstance, nullptr);
  SetTimer(g_window, kPollTimer, 50, nullptr);
}

void log_options(IUnknown* options) {
  if (!options) return;
  ComRef<api::ICoreWebView2EnvironmentOptions> basic;
  if (SUCCEEDED(options->QueryInterface(api::iid_of<api::ICoreWebView2EnvironmentOptions>,
                                        reinterpret_cast<void**>(basic.put())))) {
    LPWSTR language = nullptr;
    basic->get_Language(&language);
    log({"option-language", language ? escape(take_string(language)) : "-"});
    LPWSTR target = nullptr;
    basic->get_TargetCompatibleBrowserVersion(&target);
    log({"option-target-version", target ? escape(take_string(target)) : "-"});
  }
  ComRef<api::ICoreWebView2EnvironmentOptions4> with_schemes;
  if (FAILED(options->QueryInterface(api::iid_of<api::ICoreWebView2EnvironmentOptions4>,
                                     reinterpret_cast<void**>(with_schemes.put())))) {
    return;
  }
  UINT32 count = 0;
  api::ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
  if (FAILED(with_schemes->GetCustomSchemeRegistrations(&count, &schemes))) return;
  for (UINT32 i = 0; i < count; ++i) {
    auto scheme = ComRef<api::ICoreWebView2CustomSchemeRegistration>::adopt(schemes[i]);
    LPWSTR name = nullptr;
    BOOL secure = FALSE, authority = FALSE;
    UINT32 origin_count = 0;
    LPWSTR* origins = nullptr;
    scheme->get_SchemeName(&name);
    scheme->get_TreatAsSecure(&secure);
    scheme->get_HasAuthorityComponent(&authority);
    scheme->GetAllowedOrigins(&origin_count, &origins);
    std::string origin_list;
    for (UINT32 o = 0; o < origin_count; ++o) {
      origin_list += (o ? "," : "") + escape(take_string(origins[o]));
    }
    CoTaskMemFree(origins);
    log({"option-scheme", escape(take_string(name)), secure ? "secure" : "not-secure",
         authority ? "authority" : "no-authority", origin_list});
  }
  CoTaskMemFree(schemes);
}

}  // namespace

// The entry the runtime's client DLL offers (README.md beside this file).
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL join_running_instance, int runtime_kind, LPCWSTR user_data_folder, IUnknown* options,
    api::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  if (!done) return E_POINTER;
  // Microsoft's loader frees the client DLL as soon as this entry returns, so the DLL keeps itself
  // loaded for the objects it hands out (a real runtime's client outlives that call too).
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&own_folder), &self);
  std::wstring dll_folder = own_folder();
  wchar_t configured[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"PELLORA_SIMULATED_RUNTIME_DIR", configured, MAX_PATH);
  g_folder = n > 0 && n < MAX_PATH ? std::wstring(configured, n) : dll_folder;
  g_version = version_of(dll_folder);
  // Commands written before this program created its first environment were for an earlier one.
  WIN32_FILE_ATTRIBUTE_DATA commands{};
  const bool first = !g_window;
  if (first) {
    wchar_t failures[512];
    DWORD length = GetEnvironmentVariableW(L"PELLORA_SIMULATED_RUNTIME_FAIL", failures, 512);
    if (length > 0 && length < 512) read_failures(std::wstring(failures, length));
  }
  if (first && GetFileAttributesExW((g_folder + L"\\commands.txt").c_str(), GetFileExInfoStandard,
                                    &commands)) {
    g_commands_read = static_cast<std::streamoff>(
        (static_cast<unsigned long long>(commands.nFileSizeHigh) << 32) | commands.nFileSizeLow);
  }
  start_on_this_thread();
  log({"environment", user_data_folder ? escape(std::wstring(user_data_folder)) : "-",
       join_running_instance ? "join" : "own", std::to_string(runtime_kind)});
  log({"runtime-folder", escape(dll_folder)});
  log_options(options);
  log({"runtime-version", escape(g_version)});
  auto handler =
      ComRef<api::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(done);
  if (g_environment_failure.take()) {
    const HRESULT failure = g_environment_failure.result;
    log({"environment-failed", hresult_text(failure)});
    post([handler, failure] { handler->Invoke(failure, nullptr); });
    return S_OK;
  }
  post([handler] {
    if (!g_environment) g_environment = new Environment();
    handler->Invoke(S_OK, g_environment);
  });
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
