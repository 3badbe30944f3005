#include "platform/site_permissions/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"

namespace pellora::platform::site_permissions {
namespace {

constexpr std::size_t MAX_FILE_SIZE = 1024 * 1024;

const char* name_of(Kind kind) {
  return kind == Kind::Notifications ? "notifications" : "geolocation";
}

std::optional<Kind> kind_named(std::string_view name) {
  if (name == "notifications") return Kind::Notifications;
  if (name == "geolocation") return Kind::Geolocation;
  return std::nullopt;
}

// Only a regular file of sane size, and never waiting on a FIFO in its place.
std::optional<std::string> read_small_file(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size <= static_cast<off_t>(MAX_FILE_SIZE)) {
    text.emplace();
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || text->size() + static_cast<std::size_t>(n) > MAX_FILE_SIZE) {
        text.reset();
        break;
      }
      if (n == 0) break;
      text->append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

std::optional<bool> answer_for(const Answers& answers, std::string_view origin, Kind kind) {
  auto it = answers.find({std::string(origin), kind});
  if (it == answers.end()) return std::nullopt;
  return it->second;
}

Answers read_answers(const std::filesystem::path& file) {
  Answers answers;
  auto text = read_small_file(file);
  if (!text) return answers;
  auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return answers;
  for (const auto& [origin, kinds] : doc.items()) {
    if (!kinds.is_object()) continue;
    for (const auto& [name, allowed] : kinds.items()) {
      auto kind = kind_named(name);
      if (kind && allowed.is_boolean()) answers[{origin, *kind}] = allowed.get<bool>();
    }
  }
  return answers;
}

Status write_answers(const std::filesystem::path& file, const Answers& answers) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  for (const auto& [key, allowed] : answers) doc[key.first][name_of(key.second)] = allowed;
  return replace_file(file, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace pellora::platform::site_permissions
