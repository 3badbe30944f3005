// The script bridge's transport on WebView2. Pages call native code with fetch() POSTs to the
// bridge scheme, which our web-resource handler answers; the caller's origin comes from the
// runtime-set Origin header and its window from the web view that made the request, never from
// anything the page sends. What a call means is decided by the neutral bridge.
#include <shlwapi.h>

#include <string>
#include <utility>

#include "platform/win32/web_view.h"
#include "platform/win32/web_view_host.h"
#include "platform/win32/webview2/com_object.h"
#include "platform/win32/webview2/webview2_api.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_app.h"

namespace pellora::platform {
namespace win32 {
namespace {

namespace wv = webview2;
namespace api = pellora::webview2_api;

std::optional<std::string> header(api::ICoreWebView2WebResourceRequest& request,
                                  const wchar_t* name) {
  wv::ComRef<api::ICoreWebView2HttpRequestHeaders> headers;
  if (FAILED(request.get_Headers(headers.put())) || !headers) return std::nullopt;
  LPWSTR value = nullptr;
  if (FAILED(headers->GetHeader(name, &value)) || !value) return std::nullopt;
  return to_utf8(wv::take_string(value));
}

Result<std::string> read_body(IStream* stream) {
  if (!stream) return fail("the call carries no body");
  return core::read_call_body([stream](char* into, std::size_t size) -> Result<std::size_t> {
    ULONG n = 0;
    if (FAILED(stream->Read(into, static_cast<ULONG>(size), &n))) return fail("read failed");
    return std::size_t{n};
  });
}

// The runtime cannot fail a request it handed to us, so a refusal is sent as the response the
// core gives for it, which carries no permission for the caller's origin.
void respond(api::ICoreWebView2Environment& environment,
             api::ICoreWebView2WebResourceRequestedEventArgs& args,
             const core::CallResponse& answer) {
  std::wstring headers;
  for (const auto& [name, value] : answer.headers) {
    if (!headers.empty()) headers += L"\r\n";
    headers += to_wide(name) + L": " + to_wide(value);
  }
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                      static_cast<UINT>(answer.body.size()));
  wv::ComRef<api::ICoreWebView2WebResourceResponse> response;
  environment.CreateWebResourceResponse(stream, static_cast<int>(answer.status),
                                        to_wide(answer.reason).c_str(), headers.c_str(),
                                        response.put());
  if (stream) stream->Release();
  if (response) args.put_Response(response.get());
}

}  // namespace

bool is_bridge_address(std::wstring_view uri) {
  const std::wstring prefix = to_wide(std::string(bridge::BRIDGE_SCHEME) + ":");
  return uri.size() >= prefix.size() &&
         CompareStringOrdinal(uri.data(), static_cast<int>(prefix.size()), prefix.c_str(),
                              static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

void answer_bridge_call(App& app, const std::string& label,
                        api::ICoreWebView2Environment& environment,
                        api::ICoreWebView2WebResourceRequestedEventArgs& args) {
  wv::ComRef<api::ICoreWebView2WebResourceRequest> request;
  if (FAILED(args.get_Request(request.put())) || !request) return;
  core::CallRequest call;
  call.origin = header(*request.get(), L"Origin");
  LPWSTR text = nullptr;
  if (SUCCEEDED(request->get_Method(&text))) call.method = to_utf8(wv::take_string(text));
  text = nullptr;
  request->get_Uri(&text);
  const std::string address = to_utf8(wv::take_string(text));
  if (auto parsed = url::parse(address)) call.path = parsed->pathname();
  auto kept_request = request;
  call.read_body = [kept_request]() -> Result<std::string> {
    wv::ComRef<IStream> content;
    if (FAILED(kept_request->get_Content(content.put()))) return fail("the call carries no body");
    return read_body(content.get());
  };
  Window* window = find_window(app, label);
  // Facilities may answer later (an HTTP request): the runtime holds the request until then.
  wv::ComRef<api::ICoreWebView2Deferral> deferral;
  args.GetDeferral(deferral.put());
  auto kept_args = wv::ComRef<api::ICoreWebView2WebResourceRequestedEventArgs>::share(&args);
  auto kept_environment = wv::ComRef<api::ICoreWebView2Environment>::share(&environment);
  core::receive_call(app, window ? window->shared : nullptr, std::move(call),
                     [kept_args, deferral, kept_environment](core::CallResponse answer) {
                       respond(*kept_environment.get(), *kept_args.get(), answer);
                       if (deferral) deferral->Complete();
                     });
}

std::string shown_address(Window& window) {
  // The controller exists from before the view's first request; the view's own address is the
  // document it shows.
  if (!window.web_view || !window.web_view->controller) return {};
  wv::ComRef<api::ICoreWebView2> view;
  window.web_view->controller->get_CoreWebView2(view.put());
  LPWSTR text = nullptr;
  if (!view || FAILED(view->get_Source(&text))) return {};
  return to_utf8(wv::take_string(text));
}

}  // namespace win32

std::string native::shown_address(App&, NativeWindow& window) {
  return win32::shown_address(window);
}

}  // namespace pellora::platform
