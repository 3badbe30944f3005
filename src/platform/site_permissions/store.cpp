#include "platform/site_permissions/store.h"

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"

namespace pellora::platform::site_permissions {
namespace {

constexpr std::size_t MAX_FILE_SIZE = 1024 * 1024;

const char* name_of(Kind kind) {
  switch (kind) {
    case Kind::Notifications:
      return "notifications";
    case Kind::Geolocation:
      return "geolocation";
    case Kind::MultipleDownloads:
      return "multiple-downloads";
  }
  return "";
}

std::optional<Kind> kind_named(std::string_view name) {
  if (name == "notifications") return Kind::Notifications;
  if (name == "geolocation") return Kind::Geolocation;
  if (name == "multiple-downloads") return Kind::MultipleDownloads;
  return std::nullopt;
}

}  // namespace

std::optional<bool> answer_for(const Answers& answers, std::string_view origin, Kind kind) {
  auto it = answers.find({std::string(origin), kind});
  if (it == answers.end()) return std::nullopt;
  return it->second;
}

Answers read_answers(const std::string& file) {
  auto text = base::read_small_file(file, MAX_FILE_SIZE);
  if (!text) return {};
  return parse_answers(*text);
}

Answers parse_answers(std::string_view text) {
  Answers answers;
  auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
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

std::string serialize_answers(const Answers& answers) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  for (const auto& [key, allowed] : answers) doc[key.first][name_of(key.second)] = allowed;
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Status write_answers(const std::string& file, const Answers& answers) {
  return base::replace_file(file, serialize_answers(answers));
}

}  // namespace pellora::platform::site_permissions
