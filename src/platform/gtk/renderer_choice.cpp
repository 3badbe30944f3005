// How the engine hands painted pages to the window on a machine without a GPU, and the GL driver
// it loads there.
//
// The engine's default renderer shares GPU buffers between the web process and the window, and
// before it launches the first web process it sets up GL in this process to learn what the
// display can import. Without a GPU render node that GL is the CPU emulation: it costs the main
// thread about a hundred milliseconds before the first page can even be requested, and buys
// nothing, as there are no GPU buffers to share. There, on X11 where the engine's other renderer
// is at home, the engine is told to use that one. A value the user set is left as it is.
//
// Either renderer still sets up GL in this process, and there that means loading the CPU
// emulation's driver and the compiler library it links with: some 40 ms of the dynamic linker.
// The engine does it right after it launches the first web process, which then starts up beside
// it on a busy machine. A thread of ours loads the driver earlier, while the main thread builds
// the first window, by opening a display of its own that needs no window system; the engine finds
// the driver in place. That display is closed once the windows are built, when the engine holds
// the driver itself.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <sstream>
#include <string>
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

bool has_extension(std::string_view extensions, std::string_view name) {
  std::istringstream words{std::string(extensions)};
  for (std::string word; words >> word;) {
    if (word == name) return true;
  }
  return false;
}

bool choose_renderer() {
  const bool without_gpu =
      GDK_IS_X11_DISPLAY(gdk_display_get_default()) && !has_render_node("/dev/dri");
  if (without_gpu) g_setenv(BUFFER_SHARING_SWITCH, "1", FALSE);  // the user's value stands
  return without_gpu;
}

void start_gl_driver_load(App& app) {
  if (app.native->gl_driver_load.joinable()) return;
  app.native->gl_driver_load = std::thread([&app] {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions || !has_extension(extensions, "EGL_MESA_platform_surfaceless")) return;
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
      app.native->gl_driver_display = display;
    }
    eglReleaseThread();
  });
}

void end_gl_driver_load(App& app) {
  if (!app.native->gl_driver_load.joinable()) return;
  app.native->gl_driver_load.join();
  if (app.native->gl_driver_display) eglTerminate(app.native->gl_driver_display);
  app.native->gl_driver_display = nullptr;
}

}  // namespace pellora::platform::gtk
