// The script bridge's transport on WebView2. Pages call native code with fetch() POSTs to the
// bridge scheme, which our web-resource handler answers; the caller's origin comes from the
// runtime-set Origin header and its window from the web view that made the request, never from
// anything the page sends. What a call means is decided by the neutral bridge.
#include <shlwapi.h>

#include <string>
#include <utility>

#include "platform/bridge/call_message.h"
#include "platform/script_text.h"
#include "platform/win32/local_frames_only_script.h"
#include "platform/win32/web_view.h"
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
  std::string body;
  char chunk[16384];
  for (;;) {
    ULONG n = 0;
    HRESULT hr = stream->Read(chunk, sizeof chunk, &n);
    if (FAILED(hr)) return fail("the call could not be read");
    body.append(chunk, n);
    if (body.size() > bridge::MAX_CALL_BYTES) {
      return fail("the call is larger than " + std::to_string(bridge::MAX_CALL_BYTES >> 20) +
                  " MiB");
    }
    if (n == 0 || hr == S_FALSE) break;
  }
  return body;
}

// The answer for the frame that asked and nobody else. A refusal carries no permission for the
// caller's origin, so the page's fetch() fails as a request that never got an answer would.
void respond(api::ICoreWebView2Environment& environment,
             api::ICoreWebView2WebResourceRequestedEventArgs& args, const std::string& origin,
             const bridge::Answer& answer) {
  std::wstring headers;
  int status = static_cast<int>(answer.status);
  std::wstring reason = to_wide(answer.reason);
  if (answer.refused) {
    status = 403;
    reason = L"Forbidden";
    headers = L"Content-Type: text/plain; charset=utf-8\r\nCache-Control: no-store";
  } else {
    headers = L"Content-Type: " + to_wide(answer.content_type) +
              L"\r\nAccess-Control-Allow-Origin: " + to_wide(origin) +
              L"\r\nAccess-Control-Allow-Methods: POST\r\nAccess-Control-Allow-Headers: "
              L"Content-Type\r\nCache-Control: no-store\r\nVary: Origin";
  }
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                      static_cast<UINT>(answer.body.size()));
  wv::ComRef<api::ICoreWebView2WebResourceResponse> response;
  environment.CreateWebResourceResponse(stream, status, reason.c_str(), headers.c_str(),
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

void answer_bridge_call(App& app, const std::string& label, api::ICoreWebView2& view,
                        api::ICoreWebView2Environment& environment,
                        api::ICoreWebView2WebResourceRequestedEventArgs& args) {
  if (!app.bridge) return;
  wv::ComRef<api::ICoreWebView2WebResourceRequest> request;
  if (FAILED(args.get_Request(request.put())) || !request) return;
  bridge::Arrival arrival;
  arrival.origin = header(*request.get(), L"Origin");
  LPWSTR text = nullptr;
  if (SUCCEEDED(request->get_Method(&text))) arrival.method = to_utf8(wv::take_string(text));
  text = nullptr;
  request->get_Uri(&text);
  const std::string address = to_utf8(wv::take_string(text));
  if (auto parsed = url::parse(address)) arrival.path = parsed->pathname();
  // Each window holds one web view, labelled as the window.
  if (find_window(app, label)) {
    arrival.window = label;
    arrival.webview = label;
    text = nullptr;
    if (SUCCEEDED(view.get_Source(&text))) arrival.shown_address = to_utf8(wv::take_string(text));
  }
  auto kept_request = request;
  arrival.read_body = [kept_request]() -> Result<std::string> {
    wv::ComRef<IStream> content;
    if (FAILED(kept_request->get_Content(content.put()))) return fail("the call carries no body");
    return read_body(content.get());
  };
  const std::string origin = arrival.origin.value_or("");
  // Facilities may answer later (an HTTP request): the runtime holds the request until then.
  wv::ComRef<api::ICoreWebView2Deferral> deferral;
  args.GetDeferral(deferral.put());
  auto kept_args = wv::ComRef<api::ICoreWebView2WebResourceRequestedEventArgs>::share(&args);
  auto kept_environment = wv::ComRef<api::ICoreWebView2Environment>::share(&environment);
  bridge::receive(app, *app.bridge, std::move(arrival),
                  [kept_args, deferral, kept_environment, origin](bridge::Answer answer) {
                    respond(*kept_environment.get(), *kept_args.get(), origin, answer);
                    if (deferral) deferral->Complete();
                  });
}

std::string bridge_page_script(const App& app) {
  const std::string script(bridge::page_script());
  if (bridge::admits_remote_callers(app.permissions)) return script;
  // Without a remote grant only local content may call, and a remote page never even sees the
  // entry point. The runtime runs the script in every frame, so the frame checks for itself.
  return fill_script_template(LOCAL_FRAMES_ONLY_JS,
                              {{"LOCAL_PROTOCOL", script_string(std::string(LOCAL_SCHEME) + ":")},
                               {"LOCAL_HOST", script_string(LOCAL_HOST)},
                               {"BRIDGE_SCRIPT", script}});
}

void forget_listeners(App& app, const std::string& label) {
  if (app.bridge) app.bridge->hub->forget_webview(label);
}

}  // namespace win32

}  // namespace pellora::platform
