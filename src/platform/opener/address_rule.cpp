#include "platform/opener/address_rule.h"

#include "platform/opener/mail_address.h"
#include "url/url.h"

namespace pellora::platform::opener {

Result<std::string> address_to_open(std::string_view address) {
  if (address.empty()) return fail("no address to open");
  auto parsed = url::parse(address);
  if (!parsed) return fail("not an address that can be opened: " + std::string(address));
  const std::string scheme = parsed->scheme();
  if (scheme != "https" && scheme != "mailto") {
    return fail("only https and mailto addresses are opened, not " + scheme);
  }
  return without_file_fields(parsed->href());
}

}  // namespace pellora::platform::opener
