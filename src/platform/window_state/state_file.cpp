#include "platform/window_state/state_file.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "platform/window_state/filter.h"

namespace pellora::platform::window_state {
namespace {

using Json = nlohmann::ordered_json;

std::optional<int64_t> integer_of(const Json& value) {
  if (value.is_number_unsigned()) {
    auto v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;  // floats (800.0, 1e3), strings, booleans, null
}

template <class T>
bool read_integer(const Json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  auto v = integer_of(*it);
  if (!v || *v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      *v > static_cast<int64_t>(std::numeric_limits<T>::max())) {
    return false;
  }
  out = static_cast<T>(*v);
  return true;
}

bool read_bool(const Json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

std::optional<WindowGeometry> geometry_of(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  WindowGeometry g;
  bool complete =
      read_integer(entry, "width", g.width) && read_integer(entry, "height", g.height) &&
      read_integer(entry, "x", g.x) && read_integer(entry, "y", g.y) &&
      read_integer(entry, "prev_x", g.prev_x) && read_integer(entry, "prev_y", g.prev_y) &&
      read_bool(entry, "maximized", g.maximized) && read_bool(entry, "visible", g.visible) &&
      read_bool(entry, "decorated", g.decorated) && read_bool(entry, "fullscreen", g.fullscreen);
  if (!complete) return std::nullopt;
  return g;
}

}  // namespace

WindowStates parse_window_states(std::string_view text) {
  WindowStates states;
  Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return states;  // also the parser's "discarded" value
  for (const auto& [label, entry] : doc.items()) {
    if (!is_tracked(label)) continue;
    if (auto g = geometry_of(entry)) put_state(states, label, *g);
  }
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  Json doc = Json::object();
  for (const auto& [label, g] : states) {
    if (!is_tracked(label)) continue;
    Json entry = Json::object();
    entry["width"] = g.width;
    entry["height"] = g.height;
    entry["x"] = g.x;
    entry["y"] = g.y;
    entry["prev_x"] = g.prev_x;
    entry["prev_y"] = g.prev_y;
    entry["maximized"] = g.maximized;
    entry["visible"] = g.visible;
    entry["decorated"] = g.decorated;
    entry["fullscreen"] = g.fullscreen;
    doc[label] = std::move(entry);
  }
  return doc.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

WindowStates read_window_state_file(const std::string& file) {
  auto text = base::read_small_file(file, MAX_WINDOW_STATE_FILE_SIZE);
  return text ? parse_window_states(*text) : WindowStates{};
}

Status write_window_state_file(const std::string& file, const WindowStates& states) {
  return base::replace_file(file, serialize_window_states(states));
}

}  // namespace pellora::platform::window_state
