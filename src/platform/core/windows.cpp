// The window entry points, the same on every backend: the loop thread, the label rules and a
// page's circumstances are checked here, the toolkit does the rest.
#include <optional>
#include <string>
#include <utility>

#include "platform/core/native.h"
#include "platform/loop_thread.h"

namespace pellora::platform {
namespace {

Status no_window(std::string_view label) {
  return fail("no window labelled \"" + std::string(label) + "\"");
}

bool has_window(App& app, std::string_view label) {
  return core::find_native_window(app, label) != nullptr;
}

}  // namespace

std::vector<NativeWindow*> core::live_windows(App& app) {
  std::vector<NativeWindow*> live;
  for (const auto& window : app.windows) {
    if (window->native) live.push_back(window->native.get());
  }
  return live;
}

NativeWindow* core::find_native_window(App& app, std::string_view label) {
  for (const auto& window : app.windows) {
    if (window->label == label && window->native) return window->native.get();
  }
  return nullptr;
}

std::string core::target_label(const bridge::FacilityCall& call) {
  if (auto it = call.args.find("label"); it != call.args.end() && it->is_string()) {
    return it->get<std::string>();
  }
  return call.caller.window;
}

Status build_window(App& app, WindowBuilder builder) {
  check_loop_thread("build_window");
  const WindowEntry& entry = builder.entry;
  if (entry.label.empty()) return fail("a window needs a label");
  if (has_window(app, entry.label)) {
    return fail("a window with the label \"" + entry.label + "\" already exists");
  }
  // Built while a page's request is decided: the window is the page's, on the user's input.
  if (Status gate = opener::gate_window(app.launch_context, app.consumed_activation); !gate)
    return gate;
  auto record = std::make_unique<Window>();
  Window& window = *record;
  window.label = entry.label;
  window.on_navigation = std::move(builder.on_navigation);
  window.on_navigation_refused = std::move(builder.on_navigation_refused);
  window.on_new_window = std::move(builder.on_new_window);
  window.on_permission = std::move(builder.on_permission);
  app.windows.push_back(std::move(record));
  Status built = native::build_window(app, window, std::move(builder));
  if (!built) std::erase_if(app.windows, [&](const auto& w) { return w.get() == &window; });
  return built;
}

bool window_exists(App& app, std::string_view label) {
  check_loop_thread("window_exists");
  return has_window(app, label);
}

Status navigate(App& app, std::string_view label, const url::Url& target) {
  check_loop_thread("navigate");
  if (!has_window(app, label)) return no_window(label);
  return native::load(app, label, target);
}

Status eval_script(App& app, std::string_view label, std::string_view script) {
  check_loop_thread("eval_script");
  if (!has_window(app, label)) return no_window(label);
  return native::run_script(app, label, script);
}

Status request_close(App& app, std::string_view label) {
  check_loop_thread("request_close");
  if (!has_window(app, label)) return no_window(label);
  native::close(app, label);
  return ok();
}

Status set_app_menu(App& app, const Menu& menu) {
  check_loop_thread("set_app_menu");
  for (const Submenu& submenu : menu.submenus) {
    for (const MenuItem& item : submenu.items) {
      if (!item.predefined && item.id.empty()) {
        return fail("the menu item \"" + item.label + "\" has neither an id nor a kind");
      }
    }
  }
  std::optional<Menu> before = std::exchange(app.menu, menu);
  if (Status applied = native::apply_menu(app); !applied) {
    app.menu = std::move(before);
    return applied;
  }
  return ok();
}

Status save_window_state(App& app) {
  check_loop_thread("save_window_state");
  if (!app.window_state) return fail("the window-state facility is not registered");
  native::capture_window_state(app);
  return window_state::save(*app.window_state);
}

}  // namespace pellora::platform
