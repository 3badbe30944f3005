// The shell's web-process extension: what only the web process knows about frames. It reports to
// the web view which frame each trusted user input reached and when a document inside a frame
// comes to be. It decides nothing itself; the shell does, in the UI process.
#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/web_process/frame_reports.h"
#include "platform/gtk/web_process/input_watch_script.h"

namespace {

using namespace pellora::platform::gtk::web_process;
using pellora::platform::gtk::INPUT_WATCH_JS;

WebKitWebExtension* the_extension = nullptr;
WebKitScriptWorld* shell_world = nullptr;

void send(guint64 page_id, const char* name, GVariant* parameters) {
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, page_id);
  if (!page) {
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, parameters), nullptr,
                                       nullptr, nullptr);
}

struct FrameOfPage {
  guint64 page_id;
  bool main_frame;
};

void report_input(gpointer data) {
  const auto* frame = static_cast<const FrameOfPage*>(data);
  send(frame->page_id, INPUT_MESSAGE, g_variant_new("(b)", frame->main_frame));
}

// Every frame's document gets the input watch in the shell's world; a document inside a frame
// is also announced.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (world != webkit_script_world_get_default()) return;
  const bool main_frame = webkit_frame_is_main_frame(frame);
  const guint64 page_id = webkit_web_page_get_id(page);
  if (!main_frame) send(page_id, SUBFRAME_MESSAGE, nullptr);

  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, shell_world);
  JSCValue* watch = jsc_context_evaluate(context, INPUT_WATCH_JS, -1);
  JSCValue* report = jsc_value_new_function(
      context, "report", G_CALLBACK(report_input), new FrameOfPage{page_id, main_frame},
      [](gpointer data) { delete static_cast<FrameOfPage*>(data); }, G_TYPE_NONE, 0);
  if (jsc_value_is_function(watch)) {
    JSCValue* result = jsc_value_function_call(watch, JSC_TYPE_VALUE, report, G_TYPE_NONE);
    g_object_unref(result);
  }
  g_object_unref(report);
  g_object_unref(watch);
  g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  send(webkit_web_page_get_id(page), HELLO_MESSAGE, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  shell_world = webkit_script_world_new_with_name("pellora-shell");
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
