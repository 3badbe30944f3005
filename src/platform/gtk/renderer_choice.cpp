// How the engine hands painted pages to the window on a machine without a GPU.
//
// The engine's default renderer shares GPU buffers between the web process and the window, and
// before it launches the first web process it sets up GL in this process to learn what the
// display can import. Without a GPU render node that GL is the CPU emulation: it costs the main
// thread about a hundred milliseconds before the first page can even be requested, and buys
// nothing, as there are no GPU buffers to share. There, on X11 where the engine's other renderer
// is at home, the engine is told to use that one. A value the user set is left as it is.
#include <cstdlib>
#include <string_view>

#include "platform/gtk/gtk_app.h"
// Last: Xlib's macros ("Status", "Bool") would rename the shell's own types.
#include <gdk/gdkx.h>

namespace pellora::platform::gtk {

namespace {
constexpr const char* BUFFER_SHARING_SWITCH = "WEBKIT_DISABLE_DMABUF_RENDERER";
}

bool has_render_node(const char* dri_folder) {
  g_autoptr(GDir) dir = g_dir_open(dri_folder, 0, nullptr);
  if (!dir) return false;
  while (const char* name = g_dir_read_name(dir)) {
    if (std::string_view(name).starts_with("renderD")) return true;
  }
  return false;
}

void choose_renderer() {
  if (std::getenv(BUFFER_SHARING_SWITCH)) return;
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
  if (has_render_node("/dev/dri")) return;
  g_setenv(BUFFER_SHARING_SWITCH, "1", FALSE);
}

}  // namespace pellora::platform::gtk
