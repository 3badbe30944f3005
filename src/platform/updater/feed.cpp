#include "platform/updater/feed.h"

#include <nlohmann/json.hpp>

#include "platform/os_word.h"
#include "platform/updater/printable.h"
#include "platform/updater/rfc3339.h"

namespace pellora::platform::updater {
namespace {

using nlohmann::json;

constexpr const char* NO_URL = "the `url` field was not set on the updater response";
constexpr const char* NO_SIGNATURE = "the `signature` field was not set on the updater response";

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos;
       pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

Result<std::string> string_member(const json& obj, const char* key, const char* missing) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fail(missing);
  if (!it->is_string())
    return fail(std::string("invalid value for `") + key + "`: expected a string");
  return it->get<std::string>();
}

}  // namespace

std::vector<std::string> platform_keys() {
  std::string base = std::string(OS_WORD) + "-" + std::string(ARCH_WORD);
  return {base + "-" + std::string(INSTALLER_KIND), base};
}

PlaceholderValues placeholder_values(std::string current_version) {
  return {std::move(current_version), std::string(OS_WORD), std::string(ARCH_WORD),
          std::string(INSTALLER_KIND)};
}

std::string fill_placeholders(std::string address, const PlaceholderValues& values) {
  const std::pair<std::string_view, const std::string*> names[] = {
      {"current_version", &values.current_version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type}};
  for (const auto& [name, value] : names) {
    replace_all(address, "{{" + std::string(name) + "}}", *value);
    replace_all(address, "%7B%7B" + std::string(name) + "%7D%7D", *value);
  }
  return address;
}

Result<Release> parse_feed(std::string_view document, std::span<const std::string> keys) {
  json doc;
  try {
    doc = json::parse(document);
  } catch (const json::exception& e) {
    // The parser's text quotes what it last read, which is the server's bytes.
    return fail("the updater response is not valid JSON: " + printable(e.what(), 300));
  }
  if (!doc.is_object()) return fail("the updater response is not a JSON object");

  Release r;
  auto version =
      string_member(doc, "version", "the `version` field was not set on the updater response");
  if (!version) return fail(version.error());
  r.version = *version;
  auto semver = parse_semver(r.version);
  if (!semver) return fail("invalid value for `version`: " + semver.error());
  r.semver = std::move(*semver);

  if (auto it = doc.find("notes"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return fail("invalid value for `notes`: expected a string");
    r.notes = it->get<std::string>();
  }
  if (auto it = doc.find("pub_date"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return fail("invalid value for `pub_date`: expected a string");
    auto text = it->get<std::string>();
    if (auto t = parse_rfc3339(text); !t) return fail("invalid value for `pub_date`: " + t.error());
    r.pub_date = std::move(text);
  }

  if (auto platforms = doc.find("platforms"); platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return fail("invalid value for `platforms`: expected an object");
    for (const auto& key : keys) {
      auto entry = platforms->find(key);
      if (entry == platforms->end()) continue;
      if (!entry->is_object())
        return fail("invalid value for the platform `" + key + "`: expected an object");
      auto url = string_member(*entry, "url", NO_URL);
      if (!url) return fail(url.error() + " for the platform `" + key + "`");
      auto signature = string_member(*entry, "signature", NO_SIGNATURE);
      if (!signature) return fail(signature.error() + " for the platform `" + key + "`");
      r.url = *url;
      r.signature = *signature;
      r.platform_key = key;
      return r;
    }
    std::string wanted;
    for (std::size_t i = 0; i < keys.size(); ++i)
      wanted += (i == 0 ? "`" : i + 1 == keys.size() ? " or `" : ", `") + keys[i] + "`";
    return fail("the updater response has no entry for the platform " + wanted);
  }

  auto url = string_member(doc, "url", NO_URL);
  if (!url) return fail(url.error());
  auto signature = string_member(doc, "signature", NO_SIGNATURE);
  if (!signature) return fail(signature.error());
  r.url = *url;
  r.signature = *signature;
  return r;
}

}  // namespace pellora::platform::updater
