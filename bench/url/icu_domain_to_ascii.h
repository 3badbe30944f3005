#pragma once
// The URL library's domain to ASCII as it was before our own tables: UTS #46 through ICU. Kept here
// only so url_bench can set the two side by side; nothing else links it.
#include <string>
#include <string_view>

namespace pellora::bench {

const char* icu_domain_to_ascii(std::string_view domain, bool be_strict, std::string& out);

}  // namespace pellora::bench
