#pragma once
// Toolkit version drift of GTK 3 and WebKitGTK 4.1 lives here and nowhere else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace pellora::platform::gtk {

// Clipboard-read permission requests have their own type from WebKitGTK 2.42 on; older engines
// never ask, so the kind simply never occurs there.
inline bool is_clipboard_permission_request(WebKitPermissionRequest* request) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  return WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request);
#else
  (void)request;
  return false;
#endif
}

// Proxy settings moved from the web context to the website data manager in WebKitGTK 2.32.
inline void set_proxy(WebKitWebContext* context, WebKitNetworkProxySettings* settings) {
#if WEBKIT_CHECK_VERSION(2, 32, 0)
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
      settings);
#else
  webkit_web_context_set_network_proxy_settings(context, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                settings);
#endif
}

}  // namespace pellora::platform::gtk
