#include "shell/link_routing.h"

#include <cstdio>
#include <optional>

#include "shell/hosts.h"

namespace pellora::shell {

std::string script_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string script_list(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += script_string(items[i]);
  }
  return out;
}

std::string suffix_regex_literal(std::string_view suffix) {
  constexpr std::string_view special = "\\^$.|?*+()[]{}/";
  std::string out = "/";
  for (char c : suffix) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  out += "$/";
  return out;
}

std::vector<std::string> link_routing_own_hosts(const url::Url& app_url) {
  std::vector<std::string> own;
  if (app_url.host_serialized()) own.push_back(*app_url.host_serialized());
  for (std::string& sibling : sibling_hosts(app_url)) own.push_back(std::move(sibling));
  for (std::string_view host : PAYMENT_HOSTS) own.emplace_back(host);
  return own;
}

std::vector<std::string> link_routing_inside_hosts(const url::Url& app_url) {
  std::vector<std::string> inside = link_routing_own_hosts(app_url);
  for (std::string_view host : SIGNIN_HOSTS) inside.emplace_back(host);
  return inside;
}

std::string link_routing_script(const url::Url& app_url) {
  const std::string whop = suffix_regex_literal(WHOP_SUFFIX);
  const std::string supabase = suffix_regex_literal(SUPABASE_SUFFIX);
  std::string s;
  s += "(function () {\n";
  s += "  var own = [" + script_list(link_routing_own_hosts(app_url)) + "];\n";
  s += "  if (window.top !== window || (own.indexOf(location.host) < 0 && !" + whop +
       ".test(location.host))) return;\n";
  s += "  var inside = [" + script_list(link_routing_inside_hosts(app_url)) + "];\n";
  s += "  document.addEventListener(\"click\", function (e) {\n";
  s += "    if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;\n";
  s += "    var a = e.target && e.target.closest ? e.target.closest(\"a[href]\") : null;\n";
  s += "    if (!a) return;\n";
  s += "    var u; try { u = new URL(a.href, location.href); } catch (_) { return; }\n";
  s += "    if (u.protocol === \"mailto:\" || (u.protocol === \"https:\" && "
       "inside.indexOf(u.host) < 0 && !" +
       supabase + ".test(u.host) && !" + whop + ".test(u.host))) {\n";
  s += "      e.preventDefault(); e.stopPropagation(); window.open(u.href, \"_blank\");\n";
  s += "    }\n";
  s += "  }, true);\n";
  s += "})();";
  return s;
}

}  // namespace pellora::shell
