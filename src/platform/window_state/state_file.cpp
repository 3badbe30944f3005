#include "platform/window_state/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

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

std::string errno_text(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

// A save that a crash interrupted leaves its temporary file behind; the next save removes those of
// ours that are old enough that no save can still be writing them.
void remove_stale_temporaries(const std::filesystem::path& folder, const std::string& file_name) {
  constexpr auto STALE_AFTER = std::chrono::minutes(1);
  const std::string prefix = file_name + ".";
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) return;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
      continue;
    }
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    const auto written = entry.last_write_time(ec);
    if (ec || now - written < STALE_AFTER) continue;
    std::filesystem::remove(entry.path(), ec);
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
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

WindowStates read_window_state_file(const std::filesystem::path& file) {
  // Plain descriptors: the standard streams throw from inside the library when the path names a
  // folder, and nothing may escape this function. O_NONBLOCK keeps a FIFO or a device in the
  // file's place from holding up the start; only a regular file of sane size is read.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > static_cast<off_t>(MAX_WINDOW_STATE_FILE_SIZE)) {
    ::close(fd);
    return {};
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A file that grew past the limit while being read is as unusable as one that started there.
    if (n < 0 || text.size() + static_cast<size_t>(n) > MAX_WINDOW_STATE_FILE_SIZE) {
      ::close(fd);
      return {};
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return parse_window_states(text);
}

Status write_window_state_file(const std::filesystem::path& file, const WindowStates& states) {
  const std::string text = serialize_window_states(states);
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("cannot create folder " + folder.string() + ": " + ec.message());
  remove_stale_temporaries(folder, file.filename().string());

  // Same folder as the target, so the rename stays on one file system and is atomic.
  std::string temp = (folder / (file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno_text("cannot create a temporary file in", folder, errno));

  auto give_up = [&](const std::string& what) {
    int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return fail(errno_text(what, temp, err));
  };
  if (!write_all(fd, text)) return give_up("cannot write");
  // Without the flush a crash soon after the rename can leave an empty file under the final name.
  if (::fsync(fd) != 0) return give_up("cannot flush");
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return give_up("cannot close");
  if (::rename(temp.c_str(), file.c_str()) != 0) return give_up("cannot rename into place");

  // Makes the rename itself durable; the new file is complete either way, so a failure here is
  // not worth reporting.
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return ok();
}

}  // namespace pellora::platform::window_state
