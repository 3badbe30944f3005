#include "shell/first_run.h"

#include "platform/os_word.h"
#include "shell/hosts.h"
#include "url/form_urlencoded.h"

namespace pellora::shell {

std::optional<url::Url> first_run_url(const platform::ShellConfig& config,
                                      const std::optional<url::Url>& app_url) {
  const nlohmann::ordered_json* section = platform::find_plugin_section(config, FIRST_RUN_SECTION);
  if (section == nullptr || !section->is_object()) return std::nullopt;
  const auto member = section->find(FIRST_RUN_MEMBER);
  if (member == section->end() || !member->is_string()) return std::nullopt;
  Result<url::Url> parsed = url::parse(member->get_ref<const std::string&>());
  if (!parsed) return std::nullopt;
  url::Url address = std::move(parsed).value();
  if (address.scheme() != "https" || !is_inside(address, app_url)) return std::nullopt;

  url::FormPairs pairs = url::parse_form_urlencoded(address.query().value_or(""));
  std::erase_if(pairs, [](const auto& pair) { return pair.first == CAMPAIGN_MEDIUM_KEY; });
  pairs.emplace_back(CAMPAIGN_MEDIUM_KEY, platform::OS_WORD);
  address.set_query(url::serialize_form_urlencoded(pairs));
  return address;
}

FirstRunPlan first_run_plan(bool marker_exists, bool window_state_exists) {
  FirstRunPlan plan;
  plan.show_first_run_page = !marker_exists && !window_state_exists;
  plan.write_marker = !marker_exists;
  return plan;
}

}  // namespace pellora::shell
